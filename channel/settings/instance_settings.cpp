#include "channel/settings/instance_settings.h"

#include "channel/settings/display_name.h"
#include "channel/settings/settings_values.h"
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace qz {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

namespace {

constexpr DWORD kMaxStringBytes = 65536;

std::optional<uint32_t> read_dword(const wchar_t* value) {
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, value, RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &data,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

std::wstring to_wide(std::u16string_view s) {
    return std::wstring(reinterpret_cast<const wchar_t*>(s.data()), s.size());
}

std::u16string_view as_utf16(const std::wstring& s) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(s.data()), s.size());
}

}  // namespace

std::wstring read_registry_string(const wchar_t* subkey, const wchar_t* value) {
    std::vector<wchar_t> buffer(kMaxStringBytes / sizeof(wchar_t));
    DWORD size = kMaxStringBytes;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, subkey, value, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer.data(),
                     &size) != ERROR_SUCCESS)
        return {};
    size_t units = size / sizeof(wchar_t);
    while (units > 0 && buffer[units - 1] == L'\0') --units;
    return std::wstring(buffer.data(), units);
}

uint32_t read_instance_count() {
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) !=
        ERROR_SUCCESS)
        return clamp_instance_count(std::nullopt);
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key.get(), L"InstanceCount", nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data))
        return clamp_instance_count(std::nullopt);
    return clamp_instance_count(data);
}

InstanceSettings read_instance_settings() {
    const ResolvedSettings resolved = resolve_settings(
        [](std::u16string_view name) { return read_dword(std::wstring(name.begin(), name.end()).c_str()); },
        [](std::u16string_view name) {
            const std::wstring text =
                read_registry_string(kSettingsKey, std::wstring(name.begin(), name.end()).c_str());
            return std::u16string(as_utf16(text));
        });
    InstanceSettings s;
    s.instanceCount = resolved.instanceCount;
    s.enabledMask = resolved.enabledMask;
    s.visibleMask = resolved.visibleMask;
    for (uint32_t i = 0; i < kMaxInstances; ++i) s.displayNames[i] = to_wide(resolved.displayNames[i]);
    return s;
}

std::wstring instance_display_name(const InstanceSettings& settings, uint32_t index) {
    return index < kMaxInstances ? settings.displayNames[index] : to_wide(default_display_name(0));
}

std::wstring instance_display_name(uint32_t index) { return instance_display_name(read_instance_settings(), index); }

bool instance_enabled(const InstanceSettings& settings, uint32_t index) {
    return qz::instance_enabled(settings.instanceCount, settings.enabledMask, index);
}

}  // namespace qz
