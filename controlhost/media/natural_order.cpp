/*
 * Builds a comparison key from a UTF-16 name and orders two keys in a single walk. media_name_key
 * joins surrogate pairs and lowers each code point, so media_key_less needs no further case
 * handling. Callers with many names can keep the keys, while compare_media_names builds both for
 * one comparison.
 */
#include "controlhost/media/natural_order.h"

#include "controlhost/media/unicode_lower.h"

namespace qz::control {

namespace {

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// -1, 0 or 1 for the digit runs a[i..) and b[j..); i and j move past them.
int compare_digit_runs(const std::u32string& a, size_t& i, const std::u32string& b, size_t& j) {
    while (i < a.size() && a[i] == U'0') ++i;
    while (j < b.size() && b[j] == U'0') ++j;
    const size_t a0 = i, b0 = j;
    while (i < a.size() && is_digit(a[i])) ++i;
    while (j < b.size() && is_digit(b[j])) ++j;
    const size_t na = i - a0, nb = j - b0;
    // With leading zeros gone the longer run is the larger number, so "9" comes before "10"
    // without converting to an integer that a long run could overflow. A run of zeros has length 0
    // here, so "0" and "000" tie.
    if (na != nb) return na < nb ? -1 : 1;
    for (size_t k = 0; k < na; ++k)
        if (a[a0 + k] != b[b0 + k]) return a[a0 + k] < b[b0 + k] ? -1 : 1;
    return 0;
}

}  // namespace

MediaNameKey media_name_key(std::u16string_view name) {
    MediaNameKey key;
    key.lowered.reserve(name.size());
    for (size_t k = 0; k < name.size(); ++k) {
        char32_t cp = name[k];
        if (is_high(name[k]) && k + 1 < name.size() && is_low(name[k + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((char32_t{name[k]} - 0xD800) << 10) + (char32_t{name[k + 1]} - 0xDC00);
            ++k;
        }
        append_lower(cp, key.lowered);
    }
    return key;
}

bool media_key_less(const MediaNameKey& ka, const MediaNameKey& kb) {
    const std::u32string& a = ka.lowered;
    const std::u32string& b = kb.lowered;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            if (const int c = compare_digit_runs(a, i, b, j)) return c < 0;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i, ++j;
    }
    if (i < a.size() || j < b.size()) return j < b.size();  // the text that ended first
    // Reached only when the walk found no difference; names that differ just in case stay equal.
    return a < b;
}

bool compare_media_names(std::u16string_view a, std::u16string_view b) {
    return media_key_less(media_name_key(a), media_name_key(b));
}

}  // namespace qz::control
