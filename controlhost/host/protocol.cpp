#include "controlhost/host/protocol.h"

#include "controlhost/config/media_path.h"
#include "controlhost/host/admin_request.h"
#include "controlhost/host/protocol_texts.h"
#include "controlhost/host/snapshot.h"
#include "controlhost/json/request_fields.h"
#include "controlhost/json/utf_text.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace qz::control {

namespace {

Json ok_reply() { return Json{{"ok", true}}; }

// One request as its handler sees it: the parsed line and, for the ops
// that name a camera, its checked slot.
struct Call {
    HostState& state;
    HostServices& services;
    const JsonDocument& doc;
    uint32_t slot = 0;

    const Json& request() const { return doc.value; }
};

// The returned test holds native by reference, so it must not outlive the call it is made for.
ReadableTest readable_test(NativeApi& native) {
    return [&native](const std::u16string& path) { return native.readable(path.c_str()); };
}

// The manager's window and process, when the request names both (every
// request of the manager does, but those of the installer hand-off).
void remember_owner(HostState& state, const Json& request) {
    const auto owner = non_negative_integer(find_member(request, "owner"));
    const auto pid = non_negative_integer(find_member(request, "ownerPid"));
    if (!owner || *owner == 0 || !pid || *pid == 0 || *pid > UINT32_MAX) return;
    state.ownerWindow = *owner;
    state.ownerPid = static_cast<uint32_t>(*pid);
}

// Writes the settings from `configs` (and the records kept as they were);
// configError follows the outcome: empty once written, unless a record the
// file holds still cannot be read.
std::optional<std::string> store_configs(HostState& state, HostServices& services, const SlotConfigs& configs) {
    auto failed = write_settings(services.files, state.location, configs, state.keptRecords, services.pid,
                                 services.clock.wall_ns());
    const bool kept = std::any_of(state.keptRecords.begin(), state.keptRecords.end(),
                                  [](const auto& record) { return record.has_value(); });
    state.configError = failed ? *failed : kept ? std::string(kConfigPartlyInvalidText) : std::string();
    return failed;
}

Json handle_snapshot(Call& c) {
    auto snapshot = build_snapshot(c.state, c.services.native);
    if (auto* text = std::get_if<std::string>(&snapshot)) return error_reply(*text);
    return Json{{"ok", true}, {"state", std::move(std::get<Json>(snapshot))}};
}

Json handle_logs(Call& c) {
    if (!c.services.files.create_folders(c.state.location.logs)) return error_reply(kLogFolderText);
    return Json{{"ok", true}, {"path", to_utf8(c.state.location.logs)}};
}

Json handle_pick(Call& c) {
    const Json& request = c.request();
    const auto folder = request_bool(request, "folder");
    if (!folder) return error_reply(kRequestFormatText);
    const auto initial = request_string(request, "initial", kMaxPathUnits);
    if (!initial) return error_reply(kRequestFormatText);
    const std::u16string start = normalize_media_path(to_utf16(*initial));
    const uint64_t owner = non_negative_integer(find_member(request, "owner")).value_or(0);
    const Json* pidValue = find_member(request, "ownerPid");
    const auto pid = non_negative_integer(pidValue);
    // Above 4294967295, also beyond 64 bits (which the parser holds as a
    // float), is refused, never taken as 0.
    const bool pidTooLarge = pid ? *pid > UINT32_MAX
                                 : pidValue && pidValue->is_number_float() && pidValue->get<double>() > 0 &&
                                       c.doc.is_oversized_integer(pointer_token("ownerPid"));
    if (pidTooLarge) return error_reply(kPickParametersText);
    const Json* language = find_member(request, "language");
    const bool english = language && language->is_string() && language->get_ref<const Json::string_t&>() == "en";

    NativeApi& native = c.services.native;
    std::vector<char16_t> out(kPickBufferUnits, u'\0');
    if (!native.pick(owner, static_cast<uint32_t>(pid.value_or(0)), *folder, english, start.c_str(), out.data(),
                     kPickBufferUnits))
        return error_reply(native.error());
    std::u16string chosen = read_fixed_text(out.data(), out.size());
    for (auto& ch : chosen)
        if (ch == u'\\') ch = u'/';
    return Json{{"ok", true}, {"path", to_utf8(chosen)}};
}

// "enable", "rename" and "sync": an elevated run of this program.
Json handle_admin(Call& c) {
    if (c.state.inputEnded) return error_reply(kShuttingDownText);
    if (auto refused = request_admin_operation(c.state, c.services, c.request())) return error_reply(*refused);
    return Json{{"ok", true}, {"pending", true}};
}

Json handle_shutdown(Call& c) {
    const Json* stop_media = find_member(c.request(), "stopMedia");
    const bool confirmed = stop_media && stop_media->is_boolean() && stop_media->get<bool>();
    if (c.state.any_worker() && !confirmed) return error_reply(kMediaStillPlayingText);
    if (c.state.pending) return error_reply(kApplyingDeviceText);
    c.state.inputEnded = true;
    stop_all_workers(c.state);
    return ok_reply();
}

Json handle_stop(Call& c) {
    if (auto& worker = c.state.slots[c.slot].worker) worker->request_stop();
    return ok_reply();
}

Json handle_orientation(Call& c) {
    const auto proceed = request_bool(c.request(), "continue");
    if (!proceed) return error_reply(kRequestFormatText);
    SlotWorker* worker = c.state.slots[c.slot].worker.get();
    if (!worker || !worker->decide_orientation(*proceed)) return error_reply(kOrientationExpiredText);
    return ok_reply();
}

// What every edit of a camera's settings needs: settings that loaded and
// an enabled camera.
std::optional<std::string> refuse_edit(Call& c) {
    if (c.state.configLoadFailed) return c.state.configError;
    DeviceSettings settings;
    if (!c.services.native.settings(settings)) return c.services.native.error();
    if (((settings.enabledMask >> c.slot) & 1u) == 0) return std::string(kEnableFirstText);
    return std::nullopt;
}

// The camera's new settings, written to the file; written or not, the
// change stays in memory and reaches a running worker.
Json store_slot_config(Call& c, const Config& config) {
    SlotConfigs updated = c.state.configs;
    updated[c.slot] = config;
    c.state.keptRecords[c.slot].reset();  // the camera's own settings now
    const auto failed = store_configs(c.state, c.services, updated);
    c.state.configs = std::move(updated);
    if (SlotWorker* worker = c.state.slots[c.slot].worker.get()) worker->replace_config(config);
    if (failed) return error_reply(*failed);
    return Json{{"config", config_to_json(config)}, {"ok", true}};
}

// The whole of a stopped camera's settings; a file's path plays that file,
// a folder's a folder (in natural order unless it asked for a random file).
Json handle_save_config(Call& c) {
    if (auto refused = refuse_edit(c)) return error_reply(*refused);
    if (c.state.slots[c.slot].worker) return error_reply(kStopBeforeEditText);
    static const Json null_value;
    const Json* value = find_member(c.request(), "config");
    auto read = config_from_json(value ? *value : null_value, c.doc.has_repeated_key(pointer_token("config")));
    if (!read) return error_reply(kInvalidConfigText);
    Config config = std::move(*read);
    config.path = normalize_media_path(config.path);
    if (!validate_config(config)) return error_reply(kInvalidConfigText);
    if (!config.path.empty()) {
        if (auto refused = validate_media_path(config.path, c.services.files, readable_test(c.services.native)))
            return error_reply(*refused);
        if (c.services.files.stat(config.path).kind == FileSystem::Kind::File)
            config.mode = PlaybackMode::File;
        else if (config.mode == PlaybackMode::File)
            config.mode = PlaybackMode::Folder;
    }
    return store_slot_config(c, config);
}

// Rotation and offsets of a camera's settings, playing or not.
Json handle_transform(Call& c) {
    if (auto refused = refuse_edit(c)) return error_reply(*refused);
    const Json& request = c.request();
    Config config = c.state.configs[c.slot];
    const auto rotation = request_integer(request, "rotation", 0, 270);
    if (!rotation) return error_reply(kRequestFormatText);
    const auto x = request_integer(request, "x", -4096, 4096);
    if (!x) return error_reply(kRequestFormatText);
    const auto y = request_integer(request, "y", -4096, 4096);
    if (!y) return error_reply(kRequestFormatText);
    config.rotation = static_cast<int32_t>(*rotation);
    config.offsetX = static_cast<int32_t>(*x);
    config.offsetY = static_cast<int32_t>(*y);
    if (!validate_config(config)) return error_reply(kInvalidConfigText);
    return store_slot_config(c, config);
}

Json handle_start(Call& c) {
    HostState& state = c.state;
    if (state.inputEnded) return error_reply(kShuttingDownText);
    if (state.configLoadFailed) return error_reply(state.configError);
    SlotState& s = state.slots[c.slot];
    if (s.worker) return error_reply(kAlreadyPlayingText);
    if (!c.services.native.allowed(c.slot)) return error_reply(kEnableFirstText);
    if (auto refused =
            validate_media_path(state.configs[c.slot].path, c.services.files, readable_test(c.services.native)))
        return error_reply(*refused);
    if (auto failed = store_configs(state, c.services, state.configs)) return error_reply(*failed);
    auto started = c.services.workers.spawn(c.slot, state.configs[c.slot]);
    if (auto* refused = std::get_if<std::string>(&started)) return error_reply(*refused);
    s.worker = std::move(std::get<std::unique_ptr<SlotWorker>>(started));
    return ok_reply();
}

struct Op {
    std::string_view name;
    bool needsSlot;  // "slot" is read and checked before the handler runs
    Json (*handler)(Call&);
};

constexpr Op kOps[] = {
    {"snapshot", false, handle_snapshot},
    {"logs", false, handle_logs},
    {"pick", false, handle_pick},
    {"enable", false, handle_admin},
    {"rename", false, handle_admin},
    {"sync", false, handle_admin},
    {"shutdown", false, handle_shutdown},
    {"stop", true, handle_stop},
    {"orientation", true, handle_orientation},
    {"saveConfig", true, handle_save_config},
    {"transform", true, handle_transform},
    {"start", true, handle_start},
};

}  // namespace

Json error_reply(const std::string& text) { return Json{{"error", text}, {"ok", false}}; }

// Indent -1 keeps the reply on one line, which the loop ends with a newline. Bytes that are not
// valid UTF-8 become U+FFFD, where the default handler would throw.
std::string serialize_reply(const Json& reply) { return reply.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json handle_request(HostState& state, HostServices& services, std::string_view line) {
    const auto doc = parse_json(line, BomRule::Refuse);
    if (!doc) return error_reply(kRequestFormatText);
    remember_owner(state, doc->value);
    const auto op = request_string(doc->value, "op", kMaxOpUnits);
    if (!op) return error_reply(kRequestFormatText);

    const auto found = std::find_if(std::begin(kOps), std::end(kOps), [&](const Op& o) { return o.name == *op; });
    const bool known = found != std::end(kOps);
    Call call{state, services, *doc};
    // An op this host does not know is answered as one that names a slot:
    // a missing or bad slot is a malformed request.
    if (!known || found->needsSlot) {
        const auto slot = request_integer(doc->value, "slot", 0, kSlotCount - 1);
        if (!slot) return error_reply(kRequestFormatText);
        call.slot = static_cast<uint32_t>(*slot);
    }
    if (!known) return error_reply(kUnsupportedText);
    return found->handler(call);
}

}  // namespace qz::control
