// Names of the stand-ins' objects, compiled only into the Wine test build.
#include "channel/object_names.h"

namespace qz {

std::wstring standin_texture_name(uint32_t handle) {
    return std::wstring(kObjectPrefix) + L"SharedTexture.v1." + std::to_wstring(handle);
}

std::wstring standin_texture_lock_name(uint32_t handle) { return standin_texture_name(handle) + L".Lock"; }

std::wstring standin_named_texture_lock_name(const std::wstring& name) { return name + L".Lock"; }

std::wstring standin_texture_fault_name(const wchar_t* step) {
    return std::wstring(kObjectPrefix) + L"SharedTexture.v1.Fault." + step;
}

}  // namespace qz
