// STAND-IN until the instance-settings module lands.
#include "filter/pending/settings_seam.h"

#include <windows.h>

namespace qz {
namespace {
constexpr wchar_t kKey[] = L"SOFTWARE\\QZLAB\\QZ RIVU";
bool read_dword(const wchar_t* name, DWORD& out) {
    DWORD size = sizeof out;
    // The WOW6464KEY flag makes a 32-bit process read the same 64-bit registry view as a 64-bit
    // one.
    return RegGetValueW(HKEY_LOCAL_MACHINE, kKey, name, RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &out,
                        &size) == ERROR_SUCCESS;
}
// Names count from 1, and the first has no number: index 1 gives "QZ RIVU 2".
std::wstring default_name(uint32_t i) { return i == 0 ? L"QZ RIVU" : L"QZ RIVU " + std::to_wstring(i + 1); }
}  // namespace

InstanceSettings read_instance_settings() {
    InstanceSettings s;
    DWORD v = 0;
    // A missing value or zero means 1, and anything above 4 becomes 4, which matches the size of
    // displayNames.
    s.instanceCount = read_dword(L"InstanceCount", v) ? (v == 0 ? 1 : v > 4 ? 4 : v) : 1;
    uint32_t all = (1u << s.instanceCount) - 1;
    // Bits beyond the instance count are dropped: with 2 instances all is 3, so a stored 15
    // becomes 3. A missing visible mask follows the enabled one.
    s.enabledMask = (read_dword(L"EnabledMask", v) ? v : all) & all;
    s.visibleMask = (read_dword(L"VisibleMask", v) ? v : s.enabledMask) & all;
    for (uint32_t i = 0; i < 4; ++i) {
        wchar_t buf[32768];
        DWORD size = sizeof buf;
        std::wstring value = L"DisplayName" + std::to_wstring(i + 1);
        // The size goes in as bytes, not characters. An empty stored name falls back to the
        // default.
        if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, value.c_str(), RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buf,
                         &size) == ERROR_SUCCESS && buf[0])
            s.displayNames[i] = buf;
        else
            s.displayNames[i] = default_name(i);
    }
    return s;
}

uint32_t read_instance_count() { return read_instance_settings().instanceCount; }

// Reads the registry again on each call with a valid index, so changed names show up without a
// restart.
std::wstring instance_display_name(uint32_t index) {
    if (index > 3) return default_name(0);
    return read_instance_settings().displayNames[index];
}
}  // namespace qz
