#pragma once
// The registry as the camera administration sees it: keys by path below
// HKEY_LOCAL_MACHINE in the 64-bit view (the 32-bit view is reached through
// the "WOW6432Node" segment of the path), values with their type and bytes,
// every answer a Windows error code. The Win32 implementation is
// WinRegistryStore; tests use an in-memory store. Pure (also in the host
// build).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::admin {

inline constexpr uint32_t kRegSz = 1;      // REG_SZ
inline constexpr uint32_t kRegBinary = 3;  // REG_BINARY
inline constexpr uint32_t kRegDword = 4;   // REG_DWORD

struct RegistryValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;

    bool operator==(const RegistryValue&) const = default;
};

// A REG_SZ of `text` with its NUL; a REG_DWORD; a REG_BINARY.
RegistryValue sz_value(std::u16string_view text);
RegistryValue dword_value(uint32_t value);
RegistryValue binary_value(std::vector<uint8_t> bytes);

// The number of a REG_DWORD of 4 bytes; none for any other value.
std::optional<uint32_t> dword_of(const RegistryValue& value);
// The text of a REG_SZ without its trailing NULs; none for any other value.
std::optional<std::u16string> sz_of(const RegistryValue& value);

using NamedValue = std::pair<std::u16string, RegistryValue>;

class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    // Reads. A missing key or value is kFileNotFound. The empty value name
    // is the key's default value.
    virtual uint32_t read_value(std::u16string_view key, std::u16string_view name, RegistryValue& out) = 0;
    virtual uint32_t key_exists(std::u16string_view key) = 0;
    virtual uint32_t list_values(std::u16string_view key, std::vector<NamedValue>& out) = 0;
    virtual uint32_t list_subkeys(std::u16string_view key, std::vector<std::u16string>& out) = 0;

    // Writes. create_key opens an existing key or creates one whose parent
    // exists, and tells which; delete_key removes a key without subkeys.
    virtual uint32_t create_key(std::u16string_view key, bool& created) = 0;
    virtual uint32_t write_value(std::u16string_view key, std::u16string_view name, const RegistryValue& value) = 0;
    virtual uint32_t delete_value(std::u16string_view key, std::u16string_view name) = 0;
    virtual uint32_t delete_key(std::u16string_view key) = 0;
};

}  // namespace qz::admin
