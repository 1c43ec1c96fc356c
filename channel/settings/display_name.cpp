/*
 * Checks a stored camera name and falls back to a numbered default when it breaks a rule. Lengths
 * and positions count UTF-16 units, so a character outside the basic plane uses two.
 */
#include "channel/settings/display_name.h"

namespace qz {

bool is_display_space(char16_t unit) {
    switch (unit) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return unit >= 0x2000 && unit <= 0x200A;
    }
}

std::u16string default_display_name(uint32_t index) {
    std::u16string name = u"QZ RIVU";
    if (index == 0) return name;
    name.push_back(u' ');
    std::u16string digits;
    // Digits come out lowest first and are put in front: index 11 gives 12, first "2", then "12".
    // Index 0 has returned before this, without a number.
    for (uint64_t n = uint64_t{index} + 1; n != 0; n /= 10) digits.insert(digits.begin(), char16_t(u'0' + n % 10));
    return name + digits;
}

namespace {
bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool is_bidi_control(char16_t u) { return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069); }
}  // namespace

bool validate_display_name(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxDisplayNameUnits) return false;
    if (is_display_space(name.front()) || is_display_space(name.back())) return false;
    for (size_t k = 0; k < name.size(); ++k) {
        const char16_t u = name[k];
        if (u < 0x20 || u == 0x7F || is_bidi_control(u)) return false;
        // Valid pairs are skipped whole below, so a low half met here has no high half before it.
        if (is_low_surrogate(u)) return false;
        if (is_high_surrogate(u)) {
            if (k + 1 >= name.size() || !is_low_surrogate(name[k + 1])) return false;
            ++k;  // the pair's low half
        }
    }
    return true;
}

std::u16string resolve_display_name(uint32_t index, std::u16string stored) {
    // An empty name fails validation too and yields the default.
    return validate_display_name(stored) ? std::move(stored) : default_display_name(index);
}

}  // namespace qz
