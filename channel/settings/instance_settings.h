#pragma once
// The cameras' machine-wide settings under HKLM "SOFTWARE\QZLAB\QZ RIVU",
// always in the 64-bit registry view. Reading never fails: every value that
// cannot be read takes its default.
#include <array>
#include <cstdint>
#include <string>

namespace qz {

inline constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\QZLAB\\QZ RIVU";

struct InstanceSettings {
    uint32_t instanceCount = 1;                // 1..4
    uint32_t enabledMask = 1;                  // bits below instanceCount
    uint32_t visibleMask = 1;                  // bits below instanceCount
    std::array<std::wstring, 4> displayNames;  // each passes the display-name rule
};

InstanceSettings read_instance_settings();

// "InstanceCount" alone, with the same defaults and clamps.
uint32_t read_instance_count();

// REG_SZ value below HKLM (64-bit view), at most 65536 bytes; empty when
// missing, of another type or too long.
std::wstring read_registry_string(const wchar_t* subkey, const wchar_t* value);

// The snapshot's name of `index`; the default name of index 0 above 3.
std::wstring instance_display_name(const InstanceSettings& settings, uint32_t index);
std::wstring instance_display_name(uint32_t index);

// Camera `index` is below the count and its enabled bit is set.
bool instance_enabled(const InstanceSettings& settings, uint32_t index);

}  // namespace qz
