/*
 * Turns the host's state and the native library's answers into one JSON object. The device
 * settings are read first, since their masks, names and instance count feed each slot's entry;
 * usage and connected apps are then asked for slot by slot and joined with the slot's config and
 * media status.
 */
#include "controlhost/host/snapshot.h"

#include "controlhost/json/utf_text.h"

#include <algorithm>
#include <array>

namespace qz::control {

Json media_status_json(const MediaStatus& s) {
    return Json{{"appliedRotation", s.appliedRotation},
                {"appliedX", s.appliedX},
                {"appliedY", s.appliedY},
                {"decoded", s.decoded},
                {"decoder", s.decoder},
                {"file", to_utf8(s.file)},
                {"frames", s.frames},
                {"hasPlacement", s.hasPlacement},
                {"mediaTimeMs", s.mediaTimeMs},
                {"message", s.message},
                {"mismatches", s.mismatches},
                {"notice", s.notice},
                {"offline", s.offline},
                {"orientation", s.orientation},
                {"running", s.running},
                {"stopping", s.stopping},
                {"waiting", s.waiting}};
}

std::variant<Json, std::string> build_snapshot(const HostState& state, NativeApi& native) {
    DeviceSettings settings;
    if (!native.settings(settings)) return native.error();

    Json slots = Json::array();
    std::array<AppEntry, kMaxApps> entries;
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        InstanceUsage usage;
        native.usage(slot, usage);

        // One array serves every slot, so it is cleared first and no entry of the slot before is
        // left in it.
        entries.fill(AppEntry{});
        // The count is capped at 64, the size of the array: an answer of 70 would otherwise make
        // the loop below read past its end.
        const uint32_t found = std::min(native.apps(slot, entries.data(), kMaxApps), kMaxApps);
        Json apps = Json::array();
        for (uint32_t k = 0; k < found; ++k) {
            apps.push_back(Json{{"connections", entries[k].connections},
                                {"name", to_utf8(read_fixed_text(entries[k].name, kAppNameUnits))},
                                {"pid", entries[k].pid}});
        }

        // A slot with a worker shows that worker's present status, one without shows the status
        // kept in lastStatus.
        const SlotState& s = state.slots[slot];
        // A slot counts as enabled only if its bit is set and it lies below the instance count:
        // with mask 0x7 and two instances, slot 2 is reported disabled. The visible flag below
        // tests its bit alone.
        const bool bit_enabled = (settings.enabledMask >> slot) & 1u;
        slots.push_back(Json{
            {"allowed", true},
            {"apps", std::move(apps)},
            {"busy", usage.busy != 0},
            {"config", config_to_json(state.configs[slot])},
            {"consumer", usage.consumer != 0},
            {"enabled", bit_enabled && slot < settings.instanceCount},
            {"media", media_status_json(s.worker ? s.worker->status() : s.lastStatus)},
            {"name", to_utf8(read_fixed_text(settings.displayNames[slot], kDisplayNameUnits))},
            {"producer", usage.producer != 0},
            {"slot", slot},
            {"visible", ((settings.visibleMask >> slot) & 1u) != 0},
        });
    }

    return Json{{"configError", state.configError},
                {"mediaRunning", state.any_worker()},
                {"operation", state.operation},
                {"operationCode", state.operationCode},
                {"operationError", state.operationError},
                {"operationSlot", state.operationSlot},
                {"pending", state.pending},
                {"protocol", kProtocolVersion},
                {"slots", std::move(slots)},
                {"version", kHostVersion}};
}

}  // namespace qz::control
