#pragma once
// The value rules that every release-content reader shares: exact member
// lists, integral numbers, lower-case identifiers, locales. Each test is a
// pure function of one JSON value or text.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qz::content {

using Json = nlohmann::json;

// The object has every required member and none outside required and
// optional; a value that is no object fails.
bool check_allowed_keys(const Json& value, std::initializer_list<std::string_view> required,
                        std::initializer_list<std::string_view> optional = {});

// A JSON number, integer or floating form, finite, without a fractional
// part and in [min, max] (3.0 counts as 3). The bounds lie in [0, 2^53).
std::optional<uint64_t> bounded_integer(const Json& value, uint64_t min, uint64_t max);

// The member `key` of an object, or null when it is absent.
const Json* member(const Json& object, std::string_view key);

// The member as a text, or nullptr when it is absent or no text.
const std::string* text_member(const Json& object, std::string_view key);

// Five groups of 8, 4, 4, 4 and 12 characters 0-9 a-f separated by "-".
bool is_lowercase_uuid(std::string_view text);
// The same grouping with hexadecimal digits of either case.
bool is_hyphenated_uuid(std::string_view text);
// Exactly 64 characters 0-9 a-f.
bool is_lowercase_sha256(std::string_view text);
// "en" or "zh-CN".
bool is_content_locale(std::string_view text);
// 1 to max_length bytes of a-z 0-9 "-", the first a-z or 0-9 (a-z only
// when first_letter).
bool is_identifier(std::string_view text, size_t max_length, bool first_letter = false);
// One or more ASCII digits, no sign or blank, fitting 64 bits.
std::optional<uint64_t> parse_decimal_u64(std::string_view text);

// The content profile of catalogs, entries and documents.
inline constexpr std::string_view kContentProfile = "vennadel-release-content-v1";

}  // namespace qz::content
