// Exports of the COM in-process server.
#include "filter/dshow/module_state.h"
#include "filter/server/camera_registration.h"
#include "filter/server/virtual_cam_factory.h"
#include "channel/settings/camera_class_ids.h"

#include <wrl/client.h>

#include <new>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // register_camera_class later derives the InprocServer32 path from this handle.
        qz::set_module_handle(module);
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only class IDs that map to a camera index get a factory, and the index decides which camera
    // it creates.
    auto index = qz::camera_index_of(rclsid);
    if (!index) return CLASS_E_CLASSNOTAVAILABLE;
    const auto factory = qz::VirtualCamFactory::create(*index);
    if (!factory) return E_OUTOFMEMORY;
    // An unsupported riid comes back to the caller as QueryInterface's own error.
    return factory->QueryInterface(riid, ppv);
}

// S_FALSE keeps the DLL loaded while the module count is above zero.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return qz::module_count() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return qz::register_server(); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return qz::unregister_server(); }

// The command line is ignored, so this does the same as the two exports above.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR) {
    return install ? qz::register_server() : qz::unregister_server();
}
