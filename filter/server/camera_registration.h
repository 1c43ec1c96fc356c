#pragma once
// What registration writes to and removes from the registry: the cameras'
// class keys, their capture-device category entries (through the system
// filter mapper) and the cached filter data of camera 1. A 32-bit module
// writes the 32-bit registry view's keys and entries, a 64-bit one the
// 64-bit view's.
#include <windows.h>

#include <string>

namespace qz {

// Class key "CLSID\{clsid}" with InprocServer32 (module path, "Both").
// Unregistering removes the key tree; a missing key counts as removed.
bool register_camera_class(REFCLSID clsid, const std::wstring& name, bool do_register);

// Category entries of the visible cameras and the filter data cache,
// "RegistrationFilterData64", or "RegistrationFilterData32" from a 32-bit
// module.
// Needs COM on the calling thread.
bool register_capture_devices(bool do_register);

HRESULT register_server();
HRESULT unregister_server();

}  // namespace qz
