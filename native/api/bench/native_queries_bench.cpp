// Costs of QZVCAMNative's queries and of one administration change, through
// the DLL, beside their anchors: one existence test of a missing named
// object (a wineserver round trip under Wine) and one bare registry write.
//   qz_usage, qz_apps (3 live graphs), qz_settings, qz_allowed
//   enable + disable of camera 1 (journaled, gated) vs one RegSetValueExW
#include "channel/consumer_registry.h"
#include "channel/win32/win_handle.h"
#include "native/include/qzvcam_native.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Returns the mean time of one call, in microseconds. With a counter frequency of 10,000,000, a
// difference of 40,000 ticks over 2000 calls is 4000 us, or 2 us each.
double micros_per_call(int calls, const std::function<void()>& call) {
    LARGE_INTEGER f{}, a{}, b{};
    QueryPerformanceFrequency(&f);
    // This untimed call keeps first-use costs out of the mean, so the work runs calls + 1 times.
    call();  // warm
    QueryPerformanceCounter(&a);
    for (int i = 0; i < calls; ++i) call();
    QueryPerformanceCounter(&b);
    return double(b.QuadPart - a.QuadPart) * 1e6 / double(f.QuadPart) / calls;
}

void set_sz(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* text) {
    HKEY k = nullptr;
    RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &k, nullptr);
    // The size is in bytes and includes the NUL: the 9 characters of "QZ RIVU 2" give (9 + 1) * 2
    // = 20.
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD((wcslen(text) + 1) * 2));
    RegCloseKey(k);
}

// Camera 0 registered in the 64-bit view as the filter leaves it.
void seed_registration() {
    const wchar_t* server = L"SOFTWARE\\Classes\\CLSID\\{C56548CE-C6DE-4CBB-B0DB-D6E1472AECBE}\\InprocServer32";
    // A null name writes the key's default value, which is where COM looks for the path of the
    // server DLL.
    set_sz(HKEY_LOCAL_MACHINE, server, nullptr, L"C:\\QZ\\QZLABObsRGBVirtualCam.dll");
    const BYTE data[16] = {2, 0, 0, 0, 0, 0, 0x20, 0, 1, 0, 0, 0, 0x30, 0x70, 0x69, 0x33};
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB\\QZ RIVU", 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                    nullptr, &k, nullptr);
    RegSetValueExW(k, L"RegistrationFilterData64", 0, REG_BINARY, data, sizeof data);
    RegCloseKey(k);
}

}  // namespace

int main() {
    constexpr int kCalls = 2000;
    const double anchor = micros_per_call(
        kCalls, [] { qz::UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\QZBench.NoSuchObject")); });
    std::printf("anchor: existence test of a missing named object %.1f us\n", anchor);

    InstanceUsage usage{};
    const double usage_us = micros_per_call(kCalls, [&] { qz_usage(0, &usage); });
    std::printf("qz_usage (idle camera): %.1f us = %.1f existence tests\n", usage_us, usage_us / anchor);

    std::vector<qz::ConsumerRegistration> graphs;
    for (uint64_t g = 1; g <= 3; ++g)
        graphs.push_back(qz::ConsumerRegistration::register_graph(0, 1000 * g, L"bench.exe"));
    AppEntry apps[8];
    uint32_t listed = 0;
    const double apps_us = micros_per_call(kCalls, [&] { listed = qz_apps(0, apps, 8); });
    std::printf("qz_apps (%u live graphs of one process, %u entry): %.1f us\n", unsigned(graphs.size()), listed,
                apps_us);

    DeviceSettings settings{};
    std::printf("qz_settings: %.1f us, qz_allowed: %.1f us\n", micros_per_call(kCalls, [&] { qz_settings(&settings); }),
                micros_per_call(kCalls, [] { qz_allowed(0); }));

    seed_registration();
    constexpr int kChanges = 50;
    uint32_t failures = 0;
    const double change_us = micros_per_call(kChanges,
                                             [&] {
                                                 failures += qz_admin(AdminOpEnable, 1, 1, L"") != 0;
                                                 failures += qz_admin(AdminOpEnable, 1, 0, L"") != 0;
                                             }) /
                             2;
    const double write_us =
        micros_per_call(kCalls, [] { set_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZBench", L"v", L"QZ RIVU 2"); });
    std::printf(
        "administration change (enable or disable camera 1, %u failed): %.0f us = %.1f bare registry writes "
        "(%.1f us each)\n",
        failures, change_us, change_us / write_us, write_us);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZBench");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\{C56548CE-C6DE-4CBB-B0DB-D6E1472AECBE}");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\{ED8E3FFB-F4CB-4266-A575-9AAA0F8921A0}");
    return 0;
}
