#pragma once
// STAND-IN until the instance-settings module lands.
#include <cstdint>
#include <string>

namespace qz {
struct InstanceSettings {
    uint32_t instanceCount = 1;
    uint32_t enabledMask = 1;
    uint32_t visibleMask = 1;
    std::wstring displayNames[4];
};
InstanceSettings read_instance_settings();
uint32_t read_instance_count();
std::wstring instance_display_name(uint32_t index);
}  // namespace qz
