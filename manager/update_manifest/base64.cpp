/*
 * Turns base64 text into bytes for two alphabets through one shared loop, decode_symbols, which
 * works on unpadded symbols; decode_base64 checks the length and strips the padding before it
 * calls that loop.
 */
#include "manager/update_manifest/base64.h"

#include <cstdint>

namespace qz::update {

namespace {

int sextet(char c, bool url) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == (url ? '-' : '+')) return 62;
    if (c == (url ? '_' : '/')) return 63;
    return -1;
}

// Unpadded symbols to bytes; the bits left over must be zero.
std::optional<std::string> decode_symbols(std::string_view text, bool url) {
    // One symbol left over after groups of four holds 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int v = sextet(c, url);
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    // "QQ" is 12 bits: the byte 0x41 and four zero bits, accepted. "QR" gives the same byte but
    // leaves 0001, so it is refused.
    if (count > 0 && (bits & ((1u << count) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> decode_base64url(std::string_view text) { return decode_symbols(text, true); }

std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // At most two are stripped: "Q===" keeps one "=", which sextet then refuses.
    size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    return decode_symbols(text.substr(0, text.size() - pad), false);
}

}  // namespace qz::update
