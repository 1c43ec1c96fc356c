/*
 * Turns stored values into settings that are in range, replacing bad input with a default instead
 * of reporting an error. Reading the settings runs the transport and target mask rules, clamps the
 * output type and copies the rest. The transport's text, label and channel format all fall back to
 * NV12.
 */
#include "obs-plugin/core/plugin_settings.h"

Transport transport_from_text(std::string_view text) noexcept {
    if (text == "yuy2") return Transport::YUY2;
    if (text == "rgb32") return Transport::RGB32;
    return Transport::NV12;
}

const char* transport_text(Transport transport) noexcept {
    switch (transport) {
        case Transport::YUY2: return "yuy2";
        case Transport::RGB32: return "rgb32";
        case Transport::NV12: break;
    }
    return "nv12";
}

const char* transport_label(Transport transport) noexcept {
    switch (transport) {
        case Transport::YUY2: return "YUY2";
        case Transport::RGB32: return "RGB32";
        case Transport::NV12: break;
    }
    return "NV12";
}

qz::ChannelFormat session_format(Transport transport) noexcept {
    switch (transport) {
        case Transport::YUY2: return qz::ChannelFormat::YUY2;
        case Transport::RGB32: return qz::ChannelFormat::RGB32;
        case Transport::NV12: break;
    }
    return qz::ChannelFormat::NV12;
}

uint32_t target_mask_rule(std::optional<int64_t> target_mask, int64_t instance, uint32_t instance_count) noexcept {
    const uint32_t count = instance_count < 1                   ? 1
                           : instance_count > qz::kMaxInstances ? qz::kMaxInstances
                                                                : instance_count;
    if (target_mask) {
        // A negative mask selects no camera; uncut, -1 would have every bit set and select them
        // all.
        if (*target_mask < 0) return 0;
        // One bit per camera: a count of 2 gives 3, so a stored 255 becomes 3.
        const uint64_t cut = count == qz::kMaxInstances ? 0xFu : (1u << count) - 1u;
        return static_cast<uint32_t>(static_cast<uint64_t>(*target_mask) & cut);
    }
    // Instance 3 of 4 gives 1 << 2 = 4; 0 or a number beyond the count falls back to the first
    // camera.
    if (instance >= 1 && instance <= count) return 1u << (instance - 1);
    return 1;
}

PluginSettings read_plugin_settings(const StoredSettings& stored, uint32_t instance_count) {
    PluginSettings s;
    s.transport = transport_from_text(stored.transport);
    s.targetMask = target_mask_rule(stored.targetMask, stored.instance, instance_count);
    s.autoStart = stored.autoStart;
    // Clamped before the cast, so the enum holds a declared value: 9 becomes Source, -2 Program.
    const int64_t type = stored.outputType < 0 ? 0 : stored.outputType > 3 ? 3 : stored.outputType;
    s.selection.type = static_cast<OutputType>(type);
    s.selection.sourceUuid = stored.sourceUuid;
    s.selection.sourceName = stored.sourceName;
    return s;
}
