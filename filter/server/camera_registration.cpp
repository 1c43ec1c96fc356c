/*
 * Puts the cameras into the registry in two layers, class keys written directly and capture-device
 * entries written through the system filter mapper, and takes them out again. Both layers are
 * cleared before anything is written, so a lower camera count or a changed visibility mask leaves
 * no old entries behind. register_server writes the class keys first, then needs COM for the
 * mapper, and undoes both layers if the second one fails. unregister_server runs the same helpers
 * in removal mode and ignores their results.
 */
#include "filter/server/camera_registration.h"

#include "channel/settings/camera_class_ids.h"
#include "filter/dshow/module_state.h"
#include "channel/settings/instance_settings.h"
#include "channel/win32/module_path.h"
#include "channel/win32/win_handle.h"

#include <dshow.h>
#include <wrl/client.h>

#include <vector>

using Microsoft::WRL::ComPtr;

namespace qz {
namespace {

// Upper bound for the read in cache_filter_data: a larger value makes RegGetValueW fail, and with
// it the registration.
constexpr DWORD kMaxFilterData = 65536;

// Camera 1's filter data, cached for the administration in the settings key
// under this module's bitness: a 32-bit process's class keys and category
// entries are the 32-bit registry view's.
#ifdef _WIN64
constexpr wchar_t kFilterDataCache[] = L"RegistrationFilterData64";
#else
constexpr wchar_t kFilterDataCache[] = L"RegistrationFilterData32";
#endif

bool set_string(HKEY key, const wchar_t* value, const std::wstring& text) {
    // REG_SZ sizes are in bytes and include the terminating null, so "Both" is stored as (4 + 1) *
    // 2 = 10 bytes. A null value name writes the key's default value.
    return RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::wstring category_entry_key(REFCLSID clsid) {
    return L"CLSID\\" + clsid_text(CLSID_VideoInputDeviceCategory) + L"\\Instance\\" + clsid_text(clsid);
}

// Copies camera 1's "FilterData" into the cache of this bitness.
bool cache_filter_data() {
    std::vector<BYTE> data(kMaxFilterData);
    DWORD size = kMaxFilterData;
    // On input size is the buffer's capacity, on return the bytes actually read, so the write
    // below stores just those and not the whole buffer.
    if (RegGetValueW(HKEY_CLASSES_ROOT, category_entry_key(CameraClassIds[0]).c_str(), L"FilterData", RRF_RT_REG_BINARY,
                     nullptr, data.data(), &size) != ERROR_SUCCESS)
        return false;
    UniqueRegKey key;
    // KEY_WOW64_64KEY sends both bitnesses to the same key, which is why the value name has to
    // differ between them.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key.get(), kFilterDataCache, 0, REG_BINARY, data.data(), size) == ERROR_SUCCESS;
}

void unregister_all_classes() {
    // The empty name is never used, because the removal branch returns before reaching it.
    for (const CLSID& c : CameraClassIds) register_camera_class(c, {}, false);
}

}  // namespace

bool register_camera_class(REFCLSID clsid, const std::wstring& name, bool do_register) {
    std::wstring path = module_file_path(module_handle());
    if (path.empty()) return false;
    std::wstring key = L"CLSID\\" + clsid_text(clsid);
    if (!do_register) {
        LSTATUS s = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
        return s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND;
    }
    UniqueRegKey cls;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        cls.put(), nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = set_string(cls.get(), nullptr, name);
    UniqueRegKey server;
    if (RegCreateKeyExW(cls.get(), L"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        server.put(), nullptr) != ERROR_SUCCESS)
        return false;
    // The call stands left of && so that it still runs after an earlier failure; ok only remembers
    // that one occurred.
    ok = set_string(server.get(), nullptr, path) && ok;
    ok = set_string(server.get(), L"ThreadingModel", L"Both") && ok;
    return ok;
}

bool register_capture_devices(bool do_register) {
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, &mapper)) ||
        !mapper)
        return false;
    // Results are dropped here because removing an entry that does not exist also reports an
    // error.
    mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, CameraClassIds[0]);
    for (const CLSID& c : RetiredCameraClassIds) mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, c);
    for (const CLSID& c : CameraClassIds) mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, c);
    if (!do_register) return true;

    REGPINTYPES types[4] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
                            {&MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32},
                            {&MEDIATYPE_Video, &MEDIASUBTYPE_NV12},
                            {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
    REGFILTERPINS pin{};
    pin.strName = nullptr;
    pin.bRendered = FALSE;
    pin.bOutput = TRUE;
    pin.bZero = FALSE;
    pin.bMany = FALSE;
    pin.clsConnectsToFilter = &GUID_NULL;
    pin.strConnectsToPin = nullptr;
    pin.nMediaTypes = 4;
    pin.lpMediaType = types;
    REGFILTER2 rf{};
    // Version 1 selects the cPins/rgPins form of the structure. pin and types are locals that rf
    // points into, so they must outlive the loop below.
    rf.dwVersion = 1;
    // Keeps automatic graph building from picking a camera; applications still find it by
    // enumerating the category.
    rf.dwMerit = MERIT_DO_NOT_USE;
    rf.cPins = 1;
    rf.rgPins = &pin;

    uint32_t count = read_instance_count();
    InstanceSettings settings = read_instance_settings();
    bool result = true;
    for (uint32_t i = 0; i < count; ++i) {
        // Camera 1 passes even when hidden, since its filter data exists only once the mapper has
        // registered it. With count 3 and mask 0b100, index 0 is registered, cached and removed
        // again, index 1 is skipped and index 2 stays.
        if (i != 0 && !(settings.visibleMask >> i & 1u)) continue;
        std::wstring name = instance_display_name(i);
        // With a null instance name the mapper names the entry after the class ID, which is the
        // path category_entry_key builds.
        HRESULT hr = mapper->RegisterFilter(CameraClassIds[i], name.c_str(), nullptr, &CLSID_VideoInputDeviceCategory,
                                            nullptr, &rf);
        result = result && SUCCEEDED(hr);
        if (i == 0 && SUCCEEDED(hr)) {
            // Must come before the removal below, which deletes the entry being read.
            bool cached = cache_filter_data();
            bool hidden_ok = true;
            if (!(settings.visibleMask & 1u)) {
                HRESULT u = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, CameraClassIds[0]);
                // 0x80070002 is "file not found": an entry already gone counts as hidden.
                hidden_ok = SUCCEEDED(u) || u == HRESULT(0x80070002);
            }
            result = result && cached && hidden_ok;
        }
    }
    return result;
}

HRESULT register_server() {
    try {
        bool ok = true;
        for (const CLSID& c : RetiredCameraClassIds) ok = register_camera_class(c, {}, false) && ok;
        // Clears every camera, not just the first count, so with count 2 the classes from index 2
        // upwards end up without a key.
        for (const CLSID& c : CameraClassIds) ok = register_camera_class(c, {}, false) && ok;
        uint32_t count = read_instance_count();
        for (uint32_t i = 0; i < count; ++i)
            ok = register_camera_class(CameraClassIds[i], instance_display_name(i), true) && ok;
        if (!ok) return E_FAIL;
        const ComApartment com = initialize_com();
        if (register_capture_devices(true)) return S_OK;
        // Nothing may stay listed that cannot be created: the category
        // entries go with the class keys.
        register_capture_devices(false);
        unregister_all_classes();
        return E_FAIL;
    } catch (...) {
        // Exceptions, for instance from string or vector allocation, must not cross the exported C
        // functions that call this.
        return E_FAIL;
    }
}

HRESULT unregister_server() {
    try {
        const ComApartment com = initialize_com();
        // If the mapper cannot be created this returns false, and the class keys are still removed
        // below.
        register_capture_devices(false);
        unregister_all_classes();
        for (const CLSID& c : RetiredCameraClassIds) register_camera_class(c, {}, false);
    } catch (...) {
    }
    return S_OK;
}

}  // namespace qz
