/*
 * Converts between UTF-8 and UTF-16 by way of single code points: to_utf8 joins surrogate pairs
 * and hands each code point to append_utf8, to_utf16 takes them from decode_utf8 and hands them to
 * append_utf16. Malformed input becomes U+FFFD on both ways, so neither conversion can fail on its
 * input.
 */
#include "controlhost/json/utf_text.h"

namespace qz::control {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes any value it is given, so callers must pass no surrogate: to_utf8 replaces unpaired ones
// first. Example: U+6444 becomes E6 91 84.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // Leaves 20 bits, ten for each half: U+1F600 gives 0xF600, hence D83D and DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes one UTF-8 sequence at `p`; advances `p`. Overlong forms, surrogates
// and values above U+10FFFF are malformed (one byte is consumed for them).
char32_t decode_utf8(std::string_view s, size_t& p) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(p);
    if (b0 < 0x80) {
        ++p;
        return b0;
    }
    size_t n;
    // n is the number of continuation bytes, min the smallest code point that needs this length.
    // C0 AF decodes to 0x2F, below 0x80, and is thereby known as overlong.
    char32_t c, min;
    if ((b0 & 0xE0) == 0xC0)
        n = 1, c = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        n = 2, c = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        n = 3, c = b0 & 0x07, min = 0x10000;
    else {
        ++p;
        return kReplacement;
    }
    // p + n is the index of the last byte needed, so the loop below reads within the text.
    if (p + n >= s.size()) {  // truncated sequence
        ++p;
        return kReplacement;
    }
    for (size_t k = 1; k <= n; ++k) {
        if ((byte(p + k) & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded
            // afresh and an ASCII character there is not lost.
            ++p;
            return kReplacement;
        }
        c = (c << 6) | (byte(p + k) & 0x3F);
    }
    // ED A0 80 decodes to D800 and fails here; A0 and 80 then fail as lead bytes, three
    // replacements in all.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++p;
        return kReplacement;
    }
    p += n + 1;
    return c;
}

}  // namespace

std::string to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size(); ++k) {
        const char16_t u = text[k];
        if (is_high(u) && k + 1 < text.size() && is_low(text[k + 1])) {
            // Each half carries ten bits above 0x10000: D800 DC00 gives U+10000, and D83D DE00
            // gives U+1F600.
            append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[k + 1]) - 0xDC00));
            ++k;
        } else if (is_high(u) || is_low(u)) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(text.size());
    // Ends because decode_utf8 moves p on by at least one byte, malformed input included.
    for (size_t p = 0; p < text.size();) append_utf16(out, decode_utf8(text, p));
    return out;
}

size_t utf16_length(std::string_view utf8) {
    size_t units = 0;
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b & 0xC0) == 0x80) continue;  // continuation byte
        // A lead byte from F0 up starts a four-byte character, which takes a surrogate pair.
        units += (b >= 0xF0) ? 2 : 1;
    }
    return units;
}

std::u16string read_fixed_text(const char16_t* units, size_t capacity) {
    // The capacity is tested before the unit is read, so an array without a NUL is not read past
    // its end.
    size_t n = 0;
    while (n < capacity && units[n] != 0) ++n;
    return std::u16string(units, n);
}

}  // namespace qz::control
