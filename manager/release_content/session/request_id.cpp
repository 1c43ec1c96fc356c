/*
 * Makes and checks UUID texts: `new_uuid_v4` sets the very bits whose digits
 * `is_canonical_uuid_v4` tests.
 */
#include "manager/release_content/session/request_id.h"

#include "manager/release_content/json_rules.h"
#include "manager/release_content/sha256.h"

#include <sodium.h>

namespace qz::content {

bool is_canonical_uuid_v4(std::string_view text) {
    // Comes first, because the indexing at 14 and 19 relies on shorter text being refused here.
    if (!is_lowercase_uuid(text)) return false;
    const char variant = text[19];
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

std::string new_uuid_v4() {
    sodium_ready();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // Keeps the low four random bits: 0xAB becomes 0x4B, so digit 14 is '4'.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // Leaves 0x80 to 0xBF, hence a digit from 8 to b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

}  // namespace qz::content
