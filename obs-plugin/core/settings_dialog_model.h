#pragma once
// The settings dialog apart from its windows: what each control shows,
// which controls may change, when Save may be pressed, and the settings an
// accepted dialog leaves; and the status line's texts. The Win32 dialog
// (ui/settings_dialog.h) shows a model and hands it the user's changes.
// Pure: both trees.
#include "obs-plugin/core/locale_text.h"
#include "obs-plugin/core/plugin_settings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A scene or source of OBS, as the dialog lists it.
struct OutputSourceChoice {
    std::string name;
    std::string uuid;
    bool isScene = false;
};

// A camera below the instance count; available: enabled.
struct OutputTargetChoice {
    uint32_t index = 0;
    std::string name;
    bool available = false;
};

struct OutputFormatChoice {
    Transport value = Transport::NV12;
    std::string label;
    std::string detail;
};

// NV12, YUY2 and RGB32 with their locale labels and details.
std::vector<OutputFormatChoice> output_format_choices(const TextLookup& text);

// OBS's sources followed by the front end's scenes that are not among them
// yet (by uuid), ordered by name with `less` (the system's comparison of
// the user's locale); names alike keep their order.
std::vector<OutputSourceChoice> merge_source_choices(
    std::vector<OutputSourceChoice> sources, const std::vector<OutputSourceChoice>& scenes,
    const std::function<bool(const std::string&, const std::string&)>& less);

// One entry of the source combo box: its text and, except for the
// automatic and empty entries, a uuid as its data.
struct SourceItem {
    std::string text;
    std::string uuid;
    bool hasData = false;
    bool missing = false;  // the saved source, which OBS no longer has
};

struct SourceList {
    std::vector<SourceItem> items;
    size_t current = 0;
    bool visible = false;  // Scene and Source only
    bool enabled = false;
};

// The source combo box for output type `type`: the automatic entry of
// Program and Preview; for Scene the scenes, for Source every choice; the
// saved one found by uuid (else by name) or added as "Output.Missing";
// "Output.Empty" when nothing is left.
SourceList source_list(const std::vector<OutputSourceChoice>& choices, OutputType type, const OutputSelection& saved,
                       bool locked, const TextLookup& text);

// A camera's check box; `text` is shown elided to the box's width.
struct TargetEntry {
    std::string text;
    std::string tooltip;
    bool enabled = false;
    bool checked = false;
};

// What the status line and the start/stop button say about the output
// (with the saved settings: the ones a start uses).
struct OutputState {
    bool active = false;
    bool occupied = false;  // inactive, and a selected camera is held by another producer
    Transport transport = Transport::NV12;
    std::string busyNames;     // the selected cameras held by another producer, ", " between
    std::string occupiedText;  // who holds the first of them
    std::string deviceNames;   // the selected cameras
};

struct ControlStatus {
    std::string status;
    std::string statusTip;
    std::string button;
};

ControlStatus control_status(const OutputState& state, const TextLookup& text);

class SettingsDialogModel {
public:
    struct Choices {
        std::vector<OutputSourceChoice> sources;
        std::vector<OutputTargetChoice> targets;
        std::vector<OutputFormatChoice> formats;
    };

    // `locked`: the output is active, and only auto start may change.
    SettingsDialogModel(const PluginSettings& settings, bool locked, Choices choices, TextLookup text);

    // The user's changes; a change the locked state or an unavailable
    // camera does not allow is ignored.
    void choose_type(OutputType type);
    void choose_source(size_t item);
    void choose_transport(size_t item);
    void check_target(size_t entry, bool checked);
    void set_auto_start(bool on) { autoStart_ = on; }
    // The output started or stopped while the dialog is open.
    void set_locked(bool locked);

    bool locked() const { return locked_; }
    OutputType type() const { return type_; }
    const SourceList& sources() const { return sources_; }
    std::string source_hint() const;
    const std::vector<OutputFormatChoice>& formats() const { return choices_.formats; }
    size_t transport_item() const { return transportItem_; }
    std::string transport_tooltip() const;
    size_t target_count() const { return choices_.targets.size(); }
    TargetEntry target(size_t entry) const;
    std::string targets_hint() const;
    bool auto_start() const { return autoStart_; }
    // Bit index for each camera that counts (selectable: locked or
    // available) and is checked.
    uint32_t selected_mask() const;
    bool save_enabled() const;

    // Save: `current` with the dialog's choices. `active_now` is read after
    // the dialog has returned: while either it or the dialog's own state
    // says the output runs, only auto start changes.
    PluginSettings accepted(const PluginSettings& current, bool active_now) const;

private:
    bool selectable(size_t entry) const;

    Choices choices_;
    TextLookup text_;
    OutputSelection saved_;
    bool locked_;
    OutputType type_;
    SourceList sources_;
    size_t transportItem_ = 0;
    std::vector<bool> checked_;
    bool autoStart_;
};
