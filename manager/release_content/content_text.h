#pragma once
// Text rules of release content and release notes over UTF-8: the two
// white-space sets (release content's own, and Unicode's White_Space), trims
// and the text field rule of documents.
#include "manager/release_content/json_rules.h"

#include <optional>
#include <string>
#include <string_view>

namespace qz::content {

// Release-content white space: U+0009..U+000D, U+0020, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF (not U+0085).
bool is_content_space(char32_t c);
// Unicode's White_Space property (U+0085 in, U+FEFF out).
bool is_unicode_space(char32_t c);

// The text without leading and trailing release-content white space.
std::string_view content_trim(std::string_view text);
// The text without leading and trailing Unicode white space.
std::string_view unicode_trim(std::string_view text);

// No U+007F and no C0 control character other than tab, LF and CR.
bool free_of_controls(std::string_view text);

// A JSON text of 1 to max bytes, free of controls, and, unless blank is
// allowed, not empty after content_trim.
std::optional<std::string> validate_content_text(const Json& value, size_t max_bytes, bool blank_allowed);

}  // namespace qz::content
