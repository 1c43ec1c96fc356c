/*
 * Loads the camera module at run time, resolves two of its exports and creates filters through the
 * class factory they hand out, so no COM registration is involved. CameraDll holds the module and
 * both export pointers; ComScope puts the calling thread into an apartment. A user sets up
 * ComScope first, then CameraDll, and checks loaded() before asking for objects. Interface
 * pointers into the module have to be released before the CameraDll they came from goes away.
 */
#pragma once
// The deliverable QZLABObsRGBVirtualCam.dll loaded beside the test binary,
// reached only through its exports and COM interfaces.
#include "filter/media/media_type_win.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>

namespace qz::test {

inline constexpr CLSID kCamera1 = {0xC56548CE, 0xC6DE, 0x4CBB, {0xB0, 0xDB, 0xD6, 0xE1, 0x47, 0x2A, 0xEC, 0xBE}};
inline constexpr CLSID kCamera4 = {0xC5286EDA, 0xC951, 0x469C, {0x83, 0x37, 0xA1, 0x20, 0xE6, 0x2F, 0x2E, 0x57}};
inline constexpr CLSID kRetired1 = {0x8E14C3D7, 0x4C0D, 0x4AA8, {0xAB, 0x09, 0x7D, 0x7C, 0x4D, 0x9F, 0x6B, 0x21}};
inline constexpr CLSID kRetired2 = {0xADA83C4B, 0xE1F1, 0x4E6C, {0x8C, 0xF0, 0x4A, 0x5D, 0xF2, 0x67, 0xB8, 0x55}};

class CameraDll {
public:
    CameraDll() : module_(LoadLibraryW(path().c_str())) {
        if (module_) {
            // A missing export leaves its pointer null, which loaded() reports. The step through
            // void* avoids compiler warnings about casts between unlike function types.
            getClassObject_ = reinterpret_cast<decltype(getClassObject_)>(
                reinterpret_cast<void*>(GetProcAddress(module_.get(), "DllGetClassObject")));
            canUnload_ = reinterpret_cast<decltype(canUnload_)>(
                reinterpret_cast<void*>(GetProcAddress(module_.get(), "DllCanUnloadNow")));
        }
    }
    CameraDll(const CameraDll&) = delete;
    CameraDll& operator=(const CameraDll&) = delete;

    static std::wstring path() { return testkit::executable_dir() + L"QZLABObsRGBVirtualCam.dll"; }
    bool loaded() const { return module_ && getClassObject_ && canUnload_; }

    // Calls the export pointer without a check, so loaded() must hold first.
    HRESULT get_class_object(REFCLSID clsid, REFIID riid, void** ppv) const {
        return getClassObject_(clsid, riid, ppv);
    }
    HRESULT can_unload_now() const { return canUnload_(); }

    // A new filter object of camera `clsid` (null on failure).
    Microsoft::WRL::ComPtr<IBaseFilter> create_filter(REFCLSID clsid = kCamera1) const {
        Microsoft::WRL::ComPtr<IClassFactory> factory;
        Microsoft::WRL::ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(get_class_object(clsid, IID_IClassFactory, &factory)))
            factory->CreateInstance(nullptr, IID_IBaseFilter, &filter);
        return filter;
    }

private:
    UniqueModule module_;
    HRESULT(STDAPICALLTYPE* getClassObject_)(REFCLSID, REFIID, LPVOID*) = nullptr;
    HRESULT(STDAPICALLTYPE* canUnload_)() = nullptr;
};

// COM for the calling thread, multithreaded apartment.
struct ComScope {
    // Declared before hr, because members are initialised in declaration order and hr is derived
    // from it.
    ComApartment apartment = initialize_com();
    HRESULT hr = apartment ? S_OK : E_FAIL;
};

// A type a pin handed out (GetFormat, GetStreamCaps, enumeration).
inline void free_type(AM_MEDIA_TYPE* mt) { delete_media_type(mt); }

}  // namespace qz::test
