/*
 * Trims and checks UTF-8 text without allocating: both public trims run one template that decodes
 * a code point at each end and asks the given white-space predicate about it. The trims return
 * views into the caller's text, which must outlive them. The field rule builds on the control
 * check and the content trim, and returns a copy.
 */
#include "manager/release_content/content_text.h"

namespace qz::content {

namespace {

// Decodes the code point at `i` (valid UTF-8, as the JSON parser leaves
// it); a malformed byte reads as itself and is never white space.
char32_t decode_at(std::string_view s, size_t i, size_t& length) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // The bounds check comes before the continuation bytes are read, so a sequence cut off by the
    // end of the text is not read past. U+FFFD is in neither white-space set, so a trim stops
    // here.
    if (n == 0 || i + n > s.size()) {
        length = 1;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits. For U+3000, bytes E3 80 80: n is 3, E3 & 0F
    // gives 3, and two shifts by 6 give 0x3000.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    length = n;
    return c;
}

// Start of the code point that ends at `end` (exclusive).
size_t start_before(std::string_view s, size_t end) {
    // Needs `end` above 0. It steps back over at most three continuation bytes, the most a
    // four-byte sequence has.
    size_t i = end - 1;
    for (int k = 0; k < 3 && i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++k) --i;
    return i;
}

template <class IsSpace>
std::string_view trim(std::string_view s, IsSpace is_space) {
    size_t begin = 0, length = 0;
    while (begin < s.size() && is_space(decode_at(s, begin, length))) begin += length;
    size_t end = s.size();
    while (end > begin) {
        const size_t start = start_before(s, end);
        if (start < begin) break;
        const char32_t c = decode_at(s, start, length);
        // A code point that does not end exactly at `end` means stray bytes follow it; they are
        // kept as text.
        if (start + length != end || !is_space(c)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool common_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_content_space(char32_t c) { return common_space(c) || c == 0xFEFF; }
bool is_unicode_space(char32_t c) { return common_space(c) || c == 0x85; }

std::string_view content_trim(std::string_view text) { return trim(text, is_content_space); }
std::string_view unicode_trim(std::string_view text) { return trim(text, is_unicode_space); }

bool free_of_controls(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) return false;
    }
    return true;
}

std::optional<std::string> validate_content_text(const Json& value, size_t max_bytes, bool blank_allowed) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    // The limit counts bytes, not characters: a text of two U+3000 needs max_bytes of at least 6.
    if (text.empty() || text.size() > max_bytes || !free_of_controls(text)) return std::nullopt;
    if (!blank_allowed && content_trim(text).empty()) return std::nullopt;
    // The text is returned as it came; the trim above just decides whether it is blank.
    return text;
}

}  // namespace qz::content
