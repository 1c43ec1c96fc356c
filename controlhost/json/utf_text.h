#pragma once
// UTF-8 and UTF-16 at the borders of the control host: JSON is UTF-8, the
// native library and the file system speak UTF-16. Pure code (both trees).
#include <cstddef>
#include <string>
#include <string_view>

namespace qz::control {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, so the result is
// always valid UTF-8 (the JSON writer refuses anything else).
std::string to_utf8(std::u16string_view text);

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string to_utf16(std::string_view text);

// Length of a UTF-8 text in UTF-16 code units (characters above U+FFFF
// count two). The text is valid UTF-8 (the JSON parser checked it).
size_t utf16_length(std::string_view utf8);

// A fixed UTF-16 array read up to its first NUL, at most `capacity` units.
std::u16string read_fixed_text(const char16_t* units, size_t capacity);

}  // namespace qz::control
