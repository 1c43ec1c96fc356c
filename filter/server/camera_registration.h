#pragma once
// What registration writes to and removes from the registry: the cameras'
// class keys, their capture-device category entries (through the system
// filter mapper) and the cached filter data of camera 1.
#include <windows.h>

#include <string>

namespace qz {

// Class key "CLSID\{clsid}" with InprocServer32 (module path, "Both").
// Unregistering removes the key tree; a missing key counts as removed.
bool register_camera_class(REFCLSID clsid, const std::wstring& name, bool do_register);

// Category entries of the visible cameras and "RegistrationFilterData64".
// Needs COM on the calling thread.
bool register_capture_devices(bool do_register);

HRESULT register_server();
HRESULT unregister_server();

}  // namespace qz
