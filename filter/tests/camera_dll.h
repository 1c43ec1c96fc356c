#pragma once
// The deliverable QZLABObsRGBVirtualCam.dll loaded beside the test binary,
// reached only through its exports and COM interfaces.
#include <windows.h>
#include <dshow.h>

#include "filter/com_ref.h"
#include "testkit/child_process.h"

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
            get_class_object_ = reinterpret_cast<decltype(get_class_object_)>(
                reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
            can_unload_ = reinterpret_cast<decltype(can_unload_)>(
                reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
        }
    }
    ~CameraDll() {
        if (module_) FreeLibrary(module_);
    }
    CameraDll(const CameraDll&) = delete;
    CameraDll& operator=(const CameraDll&) = delete;

    static std::wstring path() { return testkit::executable_dir() + L"QZLABObsRGBVirtualCam.dll"; }
    bool loaded() const { return module_ && get_class_object_ && can_unload_; }

    HRESULT get_class_object(REFCLSID clsid, REFIID riid, void** ppv) const { return get_class_object_(clsid, riid, ppv); }
    HRESULT can_unload_now() const { return can_unload_(); }

    // A new filter object of camera `clsid` (null on failure).
    ComRef<IBaseFilter> create_filter(REFCLSID clsid = kCamera1) const {
        ComRef<IClassFactory> factory;
        ComRef<IBaseFilter> filter;
        if (SUCCEEDED(get_class_object(clsid, IID_IClassFactory, factory.put_void())))
            factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void());
        return filter;
    }

private:
    HMODULE module_;
    HRESULT(STDAPICALLTYPE* get_class_object_)(REFCLSID, REFIID, LPVOID*) = nullptr;
    HRESULT(STDAPICALLTYPE* can_unload_)() = nullptr;
};

// COM for the calling thread, multithreaded apartment.
struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

inline void free_type(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
    if (mt->pUnk) mt->pUnk->Release();
    CoTaskMemFree(mt);
}

}  // namespace qz::test
