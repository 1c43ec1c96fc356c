/*
 * Chooses the release settings at build time: with QZ_WINE_STANDINS defined, the file named by an
 * environment variable is applied over a copy of the shipped values, otherwise the shipped values
 * are returned without a look at the environment.
 */
#include "manager/release_settings/release_settings_source.h"

#if defined(QZ_WINE_STANDINS)
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#endif

namespace qz::manager {

#if defined(QZ_WINE_STANDINS)

namespace {

constexpr wchar_t kOverrideVariable[] = L"QZ_MANAGER_RELEASE_SETTINGS";

std::wstring override_path() {
    // The size query counts the terminating null, the second call does not: a 5-character path
    // gives need 6 and got 5. If got reaches need, the value grew between the calls, and it is
    // treated as not set.
    const DWORD need = GetEnvironmentVariableW(kOverrideVariable, nullptr, 0);
    if (need == 0) return {};
    std::vector<wchar_t> buffer(need);
    const DWORD got = GetEnvironmentVariableW(kOverrideVariable, buffer.data(), need);
    if (got == 0 || got >= need) return {};
    return std::wstring(buffer.data(), got);
}

}  // namespace

std::variant<ReleaseSettings, std::string> load_release_settings() {
    ReleaseSettings settings = shipped_release_settings();
    const std::wstring path = override_path();
    if (path.empty()) return settings;
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return settings;
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (auto error = apply_release_settings_json(bytes, settings)) return *error;
    return settings;
}

#else

std::variant<ReleaseSettings, std::string> load_release_settings() { return shipped_release_settings(); }

#endif

}  // namespace qz::manager
