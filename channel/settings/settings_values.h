#pragma once
// Defaults and clamps of the camera settings values (pure).
#include "channel/channel_codes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// Absent, unreadable or 0 gives 1; above 4 gives 4.
constexpr uint32_t clamp_instance_count(std::optional<uint32_t> stored) {
    if (!stored || *stored == 0) return 1;
    return *stored > kMaxInstances ? kMaxInstances : *stored;
}

constexpr uint32_t instance_mask(uint32_t count) { return (1u << count) - 1u; }

struct InstanceMasks {
    uint32_t enabledMask = 0;
    uint32_t visibleMask = 0;
};

// Enabled defaults to every camera below the count, visible to the enabled
// mask; both are cut to the count.
constexpr InstanceMasks resolve_masks(uint32_t count, std::optional<uint32_t> enabled,
                                      std::optional<uint32_t> visible) {
    const uint32_t cut = instance_mask(count);
    const uint32_t e = (enabled ? *enabled : cut) & cut;
    const uint32_t v = (visible ? *visible : e) & cut;
    return {e, v};
}

constexpr bool instance_enabled(uint32_t count, uint32_t enabled_mask, uint32_t index) {
    return index < kMaxInstances && index < count && ((enabled_mask >> index) & 1u) != 0;
}

// "DisplayName1".."DisplayName4": the value of camera index 0..3's name.
std::u16string display_name_value(uint32_t index);

// The settings as every reader sees them.
struct ResolvedSettings {
    uint32_t instanceCount = 1;
    uint32_t enabledMask = 1;
    uint32_t visibleMask = 1;
    std::array<std::u16string, 4> displayNames;  // each passes the display-name rule
};

// Applies the defaults, clamps and the display-name rule to the stored
// values: `dword` answers a REG_DWORD value by name (none when it cannot be
// read), `text` a REG_SZ value (empty when it cannot be read).
ResolvedSettings resolve_settings(const std::function<std::optional<uint32_t>(std::u16string_view)>& dword,
                                  const std::function<std::u16string(std::u16string_view)>& text);

}  // namespace qz
