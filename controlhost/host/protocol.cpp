#include "controlhost/host/protocol.h"

#include "controlhost/config/media_path.h"
#include "controlhost/host/admin_request.h"
#include "controlhost/host/protocol_texts.h"
#include "controlhost/host/snapshot.h"
#include "controlhost/json/request_fields.h"
#include "controlhost/json/utf_text.h"

#include <vector>

namespace qz::control {

namespace {

Json ok_reply() { return Json{{"ok", true}}; }

ReadableTest readable_test(NativeApi& native) {
    return [&native](const std::u16string& path) { return native.readable(path.c_str()); };
}

// Writes the settings from `configs`; configError follows the outcome.
std::optional<std::string> store_configs(HostState& state, HostServices& services, const SlotConfigs& configs) {
    auto failed = write_settings(services.files, state.location, configs, services.pid, services.clock.wall_ns());
    state.configError = failed ? *failed : std::string();
    return failed;
}

Json handle_logs(HostState& state, HostServices& services) {
    if (!services.files.create_folders(state.location.logs)) return error_reply(kLogFolderText);
    return Json{{"ok", true}, {"path", to_utf8(state.location.logs)}};
}

Json handle_pick(HostServices& services, const Json& request) {
    const auto folder = request_bool(request, "folder");
    if (!folder) return error_reply(kRequestFormatText);
    const auto initial = request_string(request, "initial", kMaxPathUnits);
    if (!initial) return error_reply(kRequestFormatText);
    const std::u16string start = normalize_media_path(to_utf16(*initial));
    const uint64_t owner = non_negative_integer(find_member(request, "owner")).value_or(0);
    const auto pid = non_negative_integer(find_member(request, "ownerPid"));
    if (pid && *pid > UINT32_MAX) return error_reply(kPickParametersText);
    const Json* language = find_member(request, "language");
    const bool english = language && language->is_string() && language->get_ref<const Json::string_t&>() == "en";

    std::vector<char16_t> out(kPickBufferUnits, u'\0');
    if (!services.native.pick(owner, static_cast<uint32_t>(pid.value_or(0)), *folder, english, start.c_str(),
                              out.data(), kPickBufferUnits))
        return error_reply(services.native.error());
    std::u16string chosen = read_fixed_text(out.data(), out.size());
    for (auto& c : chosen)
        if (c == u'\\') c = u'/';
    return Json{{"ok", true}, {"path", to_utf8(chosen)}};
}

Json handle_shutdown(HostState& state, const Json& request) {
    const Json* stop_media = find_member(request, "stopMedia");
    const bool confirmed = stop_media && stop_media->is_boolean() && stop_media->get<bool>();
    if (state.any_worker() && !confirmed) return error_reply(kMediaStillPlayingText);
    if (state.pending) return error_reply(kApplyingDeviceText);
    state.inputEnded = true;
    stop_all_workers(state);
    return ok_reply();
}

Json handle_orientation(HostState& state, uint32_t slot, const Json& request) {
    const auto proceed = request_bool(request, "continue");
    if (!proceed) return error_reply(kRequestFormatText);
    SlotWorker* worker = state.slots[slot].worker.get();
    if (!worker || !worker->decide_orientation(*proceed)) return error_reply(kOrientationExpiredText);
    return ok_reply();
}

// "saveConfig" and "transform".
Json handle_store(HostState& state, HostServices& services, uint32_t slot, const JsonDocument& doc, bool transform) {
    const Json& request = doc.value;
    if (state.configLoadFailed) return error_reply(state.configError);
    DeviceSettings settings;
    if (!services.native.settings(settings)) return error_reply(services.native.error());
    if (((settings.enabledMask >> slot) & 1u) == 0) return error_reply(kEnableFirstText);

    SlotWorker* worker = state.slots[slot].worker.get();
    Config config;
    if (transform) {
        config = state.configs[slot];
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
    } else {
        if (worker) return error_reply(kStopBeforeEditText);
        static const Json null_value;
        const Json* value = find_member(doc.value, "config");
        auto read = config_from_json(value ? *value : null_value, doc.has_repeated_key(pointer_token("config")));
        if (!read) return error_reply(kInvalidConfigText);
        config = std::move(*read);
        config.path = normalize_media_path(config.path);
        if (!validate_config(config)) return error_reply(kInvalidConfigText);
        if (!config.path.empty()) {
            if (auto refused = validate_media_path(config.path, services.files, readable_test(services.native)))
                return error_reply(*refused);
            if (services.files.stat(config.path).kind == FileSystem::Kind::File)
                config.mode = 0;
            else if (config.mode == 0)
                config.mode = 1;
        }
    }

    SlotConfigs updated = state.configs;
    updated[slot] = config;
    const auto failed = store_configs(state, services, updated);
    // Written or not, the change stays in memory (and reaches a running worker).
    state.configs = std::move(updated);
    if (worker) worker->replace_config(config);
    if (failed) return error_reply(*failed);
    return Json{{"config", config_to_json(config)}, {"ok", true}};
}

Json handle_start(HostState& state, HostServices& services, uint32_t slot) {
    if (state.inputEnded) return error_reply(kShuttingDownText);
    if (state.configLoadFailed) return error_reply(state.configError);
    SlotState& s = state.slots[slot];
    if (s.worker) return error_reply(kAlreadyPlayingText);
    if (!services.native.allowed(slot)) return error_reply(kEnableFirstText);
    if (auto refused = validate_media_path(state.configs[slot].path, services.files, readable_test(services.native)))
        return error_reply(*refused);
    if (auto failed = store_configs(state, services, state.configs)) return error_reply(*failed);
    auto started = services.workers.spawn(slot, state.configs[slot]);
    if (auto* refused = std::get_if<std::string>(&started)) return error_reply(*refused);
    s.worker = std::move(std::get<std::unique_ptr<SlotWorker>>(started));
    return ok_reply();
}

}  // namespace

Json error_reply(const std::string& text) { return Json{{"error", text}, {"ok", false}}; }

std::string serialize_reply(const Json& reply) { return reply.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json handle_request(HostState& state, HostServices& services, std::string_view line) {
    const auto doc = parse_json(line, BomRule::Refuse);
    if (!doc) return error_reply(kRequestFormatText);
    const Json& request = doc->value;
    const auto op = request_string(request, "op", kMaxOpUnits);
    if (!op) return error_reply(kRequestFormatText);

    if (*op == "snapshot") {
        auto snapshot = build_snapshot(state, services.native);
        if (auto* text = std::get_if<std::string>(&snapshot)) return error_reply(*text);
        return Json{{"ok", true}, {"state", std::move(std::get<Json>(snapshot))}};
    }
    if (*op == "logs") return handle_logs(state, services);
    if (*op == "pick") return handle_pick(services, request);
    if (*op == "enable" || *op == "rename" || *op == "sync") {
        if (state.inputEnded) return error_reply(kShuttingDownText);
        if (auto refused = request_admin_operation(state, services, request)) return error_reply(*refused);
        return Json{{"ok", true}, {"pending", true}};
    }
    if (*op == "shutdown") return handle_shutdown(state, request);

    const auto slot_value = request_integer(request, "slot", 0, kSlotCount - 1);
    if (!slot_value) return error_reply(kRequestFormatText);
    const auto slot = static_cast<uint32_t>(*slot_value);
    if (*op == "stop") {
        if (auto& worker = state.slots[slot].worker) worker->request_stop();
        return ok_reply();
    }
    if (*op == "orientation") return handle_orientation(state, slot, request);
    if (*op == "saveConfig") return handle_store(state, services, slot, *doc, false);
    if (*op == "transform") return handle_store(state, services, slot, *doc, true);
    if (*op == "start") return handle_start(state, services, slot);
    return error_reply(kUnsupportedText);
}

}  // namespace qz::control
