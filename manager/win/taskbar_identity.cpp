#include "manager/win/taskbar_identity.h"

#include "channel/win32/module_path.h"
#include "manager/core/app_identity.h"

#include <commctrl.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wrl/client.h>

namespace qz::manager {
namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT_PTR kCleanupSubclassId = 0x515a5442;  // "QZTB"

// The store source outlives the window (the application owns both).
LRESULT CALLBACK taskbar_cleanup_subclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data) {
    if (msg == WM_NCDESTROY) {
        clear_taskbar_identity(hwnd, *reinterpret_cast<const PropertyStoreSource*>(data));
        RemoveWindowSubclass(hwnd, taskbar_cleanup_subclass, id);
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

HRESULT set_text(IPropertyStore* store, const PROPERTYKEY& key, const std::wstring& value) {
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_LPWSTR;
    const HRESULT dup = SHStrDupW(value.c_str(), &v.pwszVal);
    if (FAILED(dup)) return dup;
    const HRESULT hr = store->SetValue(key, v);
    PropVariantClear(&v);
    return hr;
}

std::string hr_text(HRESULT hr) {
    char text[16];
    wsprintfA(text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

}  // namespace

PropertyStoreSource shell_property_stores() {
    return [](HWND window, IPropertyStore** store) { return SHGetPropertyStoreForWindow(window, IID_PPV_ARGS(store)); };
}

std::string set_taskbar_identity(HWND window, const wchar_t* displayName, const PropertyStoreSource& stores) {
    const std::wstring exe = module_file_path(nullptr);
    if (exe.empty()) return "Cannot locate the manager's executable";
    ComPtr<IPropertyStore> store;
    if (const HRESULT hr = stores(window, store.ReleaseAndGetAddressOf()); FAILED(hr) || !store) return hr_text(hr);

    // Installing it again (each DPI change) only renews its data.
    if (!SetWindowSubclass(window, taskbar_cleanup_subclass, kCleanupSubclassId, reinterpret_cast<DWORD_PTR>(&stores)))
        return "Cannot own taskbar property cleanup";

    const std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/") + 1);
    const std::wstring iconFile = folder + kRelaunchIconFile;
    const bool hasIcon = GetFileAttributesW(iconFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::wstring values[4] = {L"\"" + exe + L"\"",
                                    hasIcon ? iconFile + L",0" : exe + L"," + std::to_wstring(-kAppIconResource),
                                    displayName, kAppIdentifier};
    const PROPERTYKEY* keys[4] = {&PKEY_AppUserModel_RelaunchCommand, &PKEY_AppUserModel_RelaunchIconResource,
                                  &PKEY_AppUserModel_RelaunchDisplayNameResource, &PKEY_AppUserModel_ID};
    for (int k = 0; k < 4; ++k) {
        if (const HRESULT hr = set_text(store.Get(), *keys[k], values[k]); FAILED(hr)) {
            clear_taskbar_identity(window, stores);
            return hr_text(hr);
        }
    }
    return {};
}

void clear_taskbar_identity(HWND window, const PropertyStoreSource& stores) {
    ComPtr<IPropertyStore> store;
    if (FAILED(stores(window, store.ReleaseAndGetAddressOf())) || !store) return;
    PROPVARIANT empty;
    PropVariantInit(&empty);
    for (const PROPERTYKEY* key :
         {&PKEY_AppUserModel_ID, &PKEY_AppUserModel_RelaunchCommand, &PKEY_AppUserModel_RelaunchIconResource,
          &PKEY_AppUserModel_RelaunchDisplayNameResource})
        store->SetValue(*key, empty);
}

}  // namespace qz::manager
