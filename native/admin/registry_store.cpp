/*
 * Converts between typed registry values and the numbers and texts the administration works with,
 * copying bytes so that alignment does not matter.
 */
#include "native/admin/registry_store.h"

#include <cstring>

namespace qz::admin {

RegistryValue sz_value(std::u16string_view text) {
    // The vector starts zeroed and the copy leaves out the last character, which becomes the NUL:
    // "Both" takes (4 + 1) * 2 = 10 bytes.
    RegistryValue v{kRegSz, std::vector<uint8_t>((text.size() + 1) * sizeof(char16_t))};
    std::memcpy(v.data.data(), text.data(), text.size() * sizeof(char16_t));
    return v;
}

RegistryValue dword_value(uint32_t value) {
    RegistryValue v{kRegDword, std::vector<uint8_t>(sizeof value)};
    std::memcpy(v.data.data(), &value, sizeof value);
    return v;
}

RegistryValue binary_value(std::vector<uint8_t> bytes) { return {kRegBinary, std::move(bytes)}; }

std::optional<uint32_t> dword_of(const RegistryValue& value) {
    if (value.type != kRegDword || value.data.size() != sizeof(uint32_t)) return std::nullopt;
    uint32_t n = 0;
    std::memcpy(&n, value.data.data(), sizeof n);
    return n;
}

std::optional<std::u16string> sz_of(const RegistryValue& value) {
    if (value.type != kRegSz) return std::nullopt;
    // The division drops an odd last byte: 7 bytes give 3 characters.
    std::u16string text(value.data.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), value.data.data(), text.size() * sizeof(char16_t));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

}  // namespace qz::admin
