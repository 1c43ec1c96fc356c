/*
 * Turns saved settings and the lists of sources, cameras and formats into what the settings dialog
 * shows, and turns the user's changes back into settings. The constructor fills the source list,
 * the chosen format and the camera checks; the change methods edit that state, and the query
 * methods compute their answers from it. While the lock flag is set, the source, format and camera
 * choices stay as they are and accepted() passes on auto start alone. checked_ runs parallel to
 * choices_.targets, so one entry number serves both. save_enabled() judges the current choices,
 * and accepted() then builds the settings from them.
 */
#include "obs-plugin/core/settings_dialog_model.h"

#include "obs-plugin/core/fanout_rules.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

bool shows_source(OutputType type) { return type == OutputType::Scene || type == OutputType::Source; }

// The automatic and empty entries: a text, no uuid.
SourceItem entry_without_data(std::string text) {
    SourceItem item;
    item.text = std::move(text);
    return item;
}

}  // namespace

std::vector<OutputFormatChoice> output_format_choices(const TextLookup& text) {
    return {{Transport::NV12, text("Transport.NV12"), text("Transport.NV12.Detail")},
            {Transport::YUY2, text("Transport.YUY2"), text("Transport.YUY2.Detail")},
            {Transport::RGB32, text("Transport.RGB32"), text("Transport.RGB32.Detail")}};
}

std::vector<OutputSourceChoice> merge_source_choices(
    std::vector<OutputSourceChoice> sources, const std::vector<OutputSourceChoice>& scenes,
    const std::function<bool(const std::string&, const std::string&)>& less) {
    std::unordered_set<std::string> uuids;
    for (const OutputSourceChoice& s : sources) uuids.insert(s.uuid);
    for (const OutputSourceChoice& scene : scenes) {
        // insert() reports false for a uuid already present, so this skips scenes OBS listed as
        // sources and also a scene repeated within `scenes`.
        if (!uuids.insert(scene.uuid).second) continue;
        sources.push_back({scene.name, scene.uuid, true});
    }
    std::stable_sort(sources.begin(), sources.end(),
                     [&](const OutputSourceChoice& a, const OutputSourceChoice& b) { return less(a.name, b.name); });
    return sources;
}

SourceList source_list(const std::vector<OutputSourceChoice>& choices, OutputType type, const OutputSelection& saved,
                       bool locked, const TextLookup& text) {
    SourceList list;
    list.visible = shows_source(type);
    if (!list.visible) {
        // Returns with `enabled` still false: the automatic entry is the only one, so there is
        // nothing to choose even when unlocked.
        list.items.push_back(entry_without_data(
            text(type == OutputType::Preview ? "Output.PreviewAutomatic" : "Output.ProgramAutomatic")));
        return list;
    }
    for (const OutputSourceChoice& c : choices)
        if (type == OutputType::Source || c.isScene) list.items.push_back({c.name, c.uuid, true});
    // The saved ids belong to the saved type only; for another type the list starts at its first
    // entry.
    if (type == saved.type && (!saved.sourceUuid.empty() || !saved.sourceName.empty())) {
        const auto found = std::find_if(list.items.begin(), list.items.end(), [&](const SourceItem& item) {
            // A saved uuid decides alone. If it is gone, an entry with the same name is not taken
            // in its place; the name counts only when no uuid was stored.
            return saved.sourceUuid.empty() ? item.text == saved.sourceName : item.uuid == saved.sourceUuid;
        });
        if (found != list.items.end()) {
            list.current = static_cast<size_t>(found - list.items.begin());
        } else {
            list.items.push_back(
                {expand_text(text("Output.Missing"), {saved.sourceName}), saved.sourceUuid, true, true});
            list.current = list.items.size() - 1;
        }
    }
    // Comes after the missing entry is added, so a saved but vanished source is shown instead of
    // the empty text. Either way `items` holds at least one entry and `current` is a valid
    // position.
    if (list.items.empty()) list.items.push_back(entry_without_data(text("Output.Empty")));
    list.enabled = !locked;
    return list;
}

ControlStatus control_status(const OutputState& s, const TextLookup& text) {
    const char* label = transport_label(s.transport);
    ControlStatus c;
    c.button = expand_text(text(s.active ? "Button.Stop" : "Button.Start"), {label});
    // An active output wins over `occupied`, so the running text is shown even if both flags are
    // set.
    if (s.occupied && !s.active) {
        c.status = expand_text(text("Button.Occupied"), {s.busyNames});
        c.statusTip = s.occupiedText;
    } else {
        c.status = expand_text(text(s.active ? "Status.Running" : "Status.Stopped"), {label, s.deviceNames});
        c.statusTip = s.deviceNames;
    }
    return c;
}

SettingsDialogModel::SettingsDialogModel(const PluginSettings& settings, bool locked, Choices choices, TextLookup text)
    : choices_(std::move(choices)),
      text_(std::move(text)),
      saved_(settings.selection),
      locked_(locked),
      type_(settings.selection.type),
      autoStart_(settings.autoStart) {
    // Reads the members, not the parameters: `choices` and `text` have been moved from by now.
    sources_ = source_list(choices_.sources, type_, saved_, locked_, text_);
    // A transport that is not among the formats leaves the item at 0.
    for (size_t i = 0; i < choices_.formats.size(); ++i)
        if (choices_.formats[i].value == settings.transport) transportItem_ = i;
    // The index test must come first, since shifting a 32-bit value by 32 or more is undefined.
    // Mask 0x3 with indices 0, 1 and 2 gives true, true, false.
    for (const OutputTargetChoice& t : choices_.targets)
        checked_.push_back(t.index < 32 && (settings.targetMask >> t.index & 1u));
}

void SettingsDialogModel::choose_type(OutputType type) {
    if (locked_ || type == type_) return;
    type_ = type;
    // Rebuilding drops the source picked for the previous type; coming back to the saved type
    // selects the saved source again.
    sources_ = source_list(choices_.sources, type_, saved_, locked_, text_);
}

void SettingsDialogModel::choose_source(size_t item) {
    // `enabled` covers both the lock and the automatic entry of Program and Preview.
    if (sources_.enabled && item < sources_.items.size()) sources_.current = item;
}

void SettingsDialogModel::choose_transport(size_t item) {
    if (!locked_ && item < choices_.formats.size()) transportItem_ = item;
}

void SettingsDialogModel::check_target(size_t entry, bool checked) {
    if (entry < checked_.size() && !locked_ && choices_.targets[entry].available) checked_[entry] = checked;
}

void SettingsDialogModel::set_locked(bool locked) {
    locked_ = locked;
    // Only the flag changes, so the chosen entry survives a start or stop while the dialog is
    // open.
    sources_.enabled = sources_.visible && !locked_;
}

std::string SettingsDialogModel::source_hint() const {
    return text_(locked_ ? "Settings.StopBeforeSource" : "Settings.SourceHint");
}

std::string SettingsDialogModel::transport_tooltip() const {
    std::string tip = locked_ ? text_("Settings.StopBeforeTransport") + "\n" : std::string();
    if (transportItem_ < choices_.formats.size()) {
        const OutputFormatChoice& f = choices_.formats[transportItem_];
        tip += f.label + "\n" + f.detail;
    }
    return tip;
}

// While locked, the mask describes the running output, so a camera that has become unavailable
// still counts.
bool SettingsDialogModel::selectable(size_t entry) const { return locked_ || choices_.targets[entry].available; }

TargetEntry SettingsDialogModel::target(size_t entry) const {
    const OutputTargetChoice& t = choices_.targets[entry];
    TargetEntry e;
    e.text = t.available ? t.name : expand_text(text_("Settings.TargetDisabled"), {t.name});
    e.tooltip = t.name + "\n" +
                text_(locked_       ? "Settings.StopBeforeInstance"
                      : t.available ? "Settings.ReceiverHint"
                                    : "Settings.InstanceUnavailable");
    e.enabled = !locked_ && t.available;
    e.checked = checked_[entry];
    return e;
}

std::string SettingsDialogModel::targets_hint() const {
    return text_(selected_mask() != 0 ? "Settings.TargetsHint" : "Settings.TargetsEmpty");
}

uint32_t SettingsDialogModel::selected_mask() const {
    uint32_t mask = 0;
    for (size_t i = 0; i < checked_.size(); ++i) {
        const uint32_t index = choices_.targets[i].index;
        if (checked_[i] && selectable(i) && index < 32) mask |= 1u << index;
    }
    return mask;
}

bool SettingsDialogModel::save_enabled() const {
    if (locked_) return true;
    bool source_ok = !shows_source(type_);
    if (!source_ok && sources_.current < sources_.items.size()) {
        const SourceItem& item = sources_.items[sources_.current];
        // Rejects the "Output.Empty" entry by its empty uuid and a vanished source by its flag, as
        // that one may still carry a uuid.
        source_ok = !item.uuid.empty() && !item.missing;
    }
    return source_ok && selected_mask() != 0;
}

PluginSettings SettingsDialogModel::accepted(const PluginSettings& current, bool active_now) const {
    PluginSettings s = current;
    s.autoStart = autoStart_;
    // Must stay between the auto start line and the rest: a running output keeps its transport,
    // cameras and selection.
    if (locked_ || active_now) return s;
    if (transportItem_ < choices_.formats.size()) s.transport = choices_.formats[transportItem_].value;
    s.targetMask = selected_mask();
    s.selection.type = type_;
    // Clears what `current` brought along, so Program and Preview are stored without an old
    // source's uuid and name.
    s.selection.sourceUuid.clear();
    s.selection.sourceName.clear();
    if (shows_source(type_) && sources_.current < sources_.items.size()) {
        s.selection.sourceUuid = sources_.items[sources_.current].uuid;
        s.selection.sourceName = sources_.items[sources_.current].text;
    }
    return s;
}
