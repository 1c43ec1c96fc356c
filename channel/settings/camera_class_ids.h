#pragma once
// Class identifiers of the four cameras (by camera index) and of the two
// retired classes that registration removes and nothing serves: one table
// for the filter's registration and the native camera administration.
#include <guiddef.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qz {

extern const CLSID CameraClassIds[4];
extern const CLSID RetiredCameraClassIds[2];

// Camera index of a served class, or none.
std::optional<uint32_t> camera_index_of(REFCLSID clsid) noexcept;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", as in registry key names.
std::wstring clsid_text(REFCLSID clsid);

}  // namespace qz
