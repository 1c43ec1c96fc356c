#pragma once
// The plug-in's settings ("settings.json" in its OBS configuration folder)
// and the rules by which stored values become settings. Pure: both trees.
#include "channel/channel_codes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Transport : uint32_t { NV12 = 0, YUY2 = 1, RGB32 = 2 };
enum class OutputType : uint32_t { Program = 0, Preview = 1, Scene = 2, Source = 3 };

struct OutputSelection {
    OutputType type = OutputType::Program;
    std::string sourceUuid;  // Scene and Source only
    std::string sourceName;
};

struct PluginSettings {
    Transport transport = Transport::NV12;
    uint32_t targetMask = 1;  // bit i: camera index i
    bool autoStart = false;
    OutputSelection selection;
};

// What the stored object holds, as OBS's data object answers for it.
struct StoredSettings {
    std::string transport;              // "" when missing
    std::optional<int64_t> targetMask;  // only a value the user stored
    int64_t instance = 0;               // legacy key; 0 when missing
    bool autoStart = false;
    int64_t outputType = 0;
    std::string sourceUuid;
    std::string sourceName;
};

// "yuy2" and "rgb32", compared exactly; anything else is NV12.
Transport transport_from_text(std::string_view text) noexcept;
// "nv12", "yuy2", "rgb32".
const char* transport_text(Transport transport) noexcept;
// "NV12", "YUY2", "RGB32" (the label of the Tools-menu entries).
const char* transport_label(Transport transport) noexcept;
qz::ChannelFormat session_format(Transport transport) noexcept;

// The target mask from a stored "target_mask" (cut to the camera count) or,
// without one, from the legacy one-based "instance".
uint32_t target_mask_rule(std::optional<int64_t> target_mask, int64_t instance, uint32_t instance_count) noexcept;

PluginSettings read_plugin_settings(const StoredSettings& stored, uint32_t instance_count);
