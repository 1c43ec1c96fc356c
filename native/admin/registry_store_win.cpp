/*
 * Every operation except delete_key opens or creates its key with the rights that operation needs,
 * works through that handle and returns the Windows error code unchanged, so a caller can tell a
 * missing key from a refused one. delete_key works on the path alone. Reading, listing and writing
 * need a key that already exists; only create_key makes one. The handle is local to the call and
 * nothing is kept between calls, so two calls in a row can see different states of the registry.
 */
#include "native/admin/registry_store_win.h"

#include "channel/win32/win_handle.h"

#include <windows.h>

namespace qz::admin {
namespace {

// wide() copies unit by unit without converting, which keeps surrogate pairs intact only while
// both types have the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

LSTATUS open_key(std::u16string_view key, REGSAM access, UniqueRegKey& out) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(key).c_str(), 0, access | KEY_WOW64_64KEY, out.put());
}

}  // namespace

// Asks for the size first, then reads into a buffer of that size. The value can change between the
// two calls, so ERROR_MORE_DATA starts again with a fresh size. On an error out.type is untouched,
// but out.data may already have been resized.
uint32_t WinRegistryStore::read_value(std::u16string_view key, std::u16string_view name, RegistryValue& out) {
    UniqueRegKey k;
    if (LSTATUS r = open_key(key, KEY_QUERY_VALUE, k)) return static_cast<uint32_t>(r);
    const std::wstring value_name = wide(name);
    for (;;) {
        DWORD type = 0, size = 0;
        if (LSTATUS r = RegQueryValueExW(k.get(), value_name.c_str(), nullptr, &type, nullptr, &size))
            return static_cast<uint32_t>(r);
        out.data.resize(size);
        const LSTATUS r = RegQueryValueExW(k.get(), value_name.c_str(), nullptr, &type, out.data.data(), &size);
        if (r == ERROR_MORE_DATA) continue;  // it grew meanwhile
        if (r != ERROR_SUCCESS) return static_cast<uint32_t>(r);
        out.type = type;
        // The value may also have shrunk since the size query: with 100 bytes announced and 60
        // read, the surplus 40 are cut off here.
        out.data.resize(size);
        return ERROR_SUCCESS;
    }
}

uint32_t WinRegistryStore::key_exists(std::u16string_view key) {
    UniqueRegKey k;
    return static_cast<uint32_t>(open_key(key, KEY_QUERY_VALUE, k));
}

uint32_t WinRegistryStore::list_values(std::u16string_view key, std::vector<NamedValue>& out) {
    out.clear();
    UniqueRegKey k;
    if (LSTATUS r = open_key(key, KEY_QUERY_VALUE, k)) return static_cast<uint32_t>(r);
    DWORD count = 0, max_name = 0, max_data = 0;
    if (LSTATUS r = RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &max_name,
                                     &max_data, nullptr, nullptr))
        return static_cast<uint32_t>(r);
    // The reported longest name leaves out the terminating null, but RegEnumValueW needs room for
    // it: a longest name of 8 units takes a buffer of 9.
    std::wstring name(max_name + 1, L'\0');
    for (DWORD i = 0; i < count; ++i) {
        // name_units and size carry the capacity in and the actual length out, so they are set
        // anew for each index; a short entry would otherwise leave too little room for the next.
        DWORD name_units = max_name + 1, type = 0, size = max_data;
        RegistryValue value;
        value.data.resize(max_data);
        if (LSTATUS r = RegEnumValueW(k.get(), i, name.data(), &name_units, nullptr, &type, value.data.data(), &size))
            return static_cast<uint32_t>(r);
        value.type = type;
        value.data.resize(size);
        out.emplace_back(std::u16string(name.begin(), name.begin() + name_units), std::move(value));
    }
    return ERROR_SUCCESS;
}

uint32_t WinRegistryStore::list_subkeys(std::u16string_view key, std::vector<std::u16string>& out) {
    out.clear();
    UniqueRegKey k;
    // RegQueryInfoKeyW needs KEY_QUERY_VALUE, RegEnumKeyExW needs KEY_ENUMERATE_SUB_KEYS.
    if (LSTATUS r = open_key(key, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, k)) return static_cast<uint32_t>(r);
    DWORD count = 0, max_name = 0;
    if (LSTATUS r = RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, &count, &max_name, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr))
        return static_cast<uint32_t>(r);
    std::wstring name(max_name + 1, L'\0');
    for (DWORD i = 0; i < count; ++i) {
        DWORD units = max_name + 1;
        if (LSTATUS r = RegEnumKeyExW(k.get(), i, name.data(), &units, nullptr, nullptr, nullptr, nullptr))
            return static_cast<uint32_t>(r);
        out.emplace_back(name.begin(), name.begin() + units);
    }
    return ERROR_SUCCESS;
}

// RegCreateKeyExW opens a key that exists and also makes missing parents, but its disposition
// speaks of the last level only. A caller that must know each created level creates them one at a
// time, as RegistryTransaction::ensure_key does.
uint32_t WinRegistryStore::create_key(std::u16string_view key, bool& created) {
    UniqueRegKey k;
    DWORD disposition = 0;
    const LSTATUS r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, nullptr, k.put(), &disposition);
    created = r == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    return static_cast<uint32_t>(r);
}

uint32_t WinRegistryStore::write_value(std::u16string_view key, std::u16string_view name, const RegistryValue& value) {
    UniqueRegKey k;
    if (LSTATUS r = open_key(key, KEY_SET_VALUE, k)) return static_cast<uint32_t>(r);
    return static_cast<uint32_t>(RegSetValueExW(k.get(), wide(name).c_str(), 0, value.type, value.data.data(),
                                                static_cast<DWORD>(value.data.size())));
}

uint32_t WinRegistryStore::delete_value(std::u16string_view key, std::u16string_view name) {
    UniqueRegKey k;
    if (LSTATUS r = open_key(key, KEY_SET_VALUE, k)) return static_cast<uint32_t>(r);
    return static_cast<uint32_t>(RegDeleteValueW(k.get(), wide(name).c_str()));
}

// RegDeleteKeyExW refuses a key that still has subkeys, so a tree has to be removed from the
// bottom up.
uint32_t WinRegistryStore::delete_key(std::u16string_view key) {
    return static_cast<uint32_t>(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, wide(key).c_str(), KEY_WOW64_64KEY, 0));
}

}  // namespace qz::admin
