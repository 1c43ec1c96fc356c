#pragma once
// The three readers of request fields. Each answers nullopt when the key is
// missing, when the value does not qualify, or when the request is not an
// object; the caller then replies "请求格式无效。".
#include "controlhost/json/json_document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::control {

// The member `key` of an object, or nullptr.
const Json* find_member(const Json& request, std::string_view key);

// A string without NUL of at most `limit` UTF-16 code units (UTF-8 out).
std::optional<std::string> request_string(const Json& request, std::string_view key, size_t limit);

// A JSON number written without fraction or exponent (1.0 and 1e0 are not)
// with min <= value <= max.
std::optional<int64_t> integer_in_range(const Json& value, int64_t min, int64_t max);

// The member `key` read with integer_in_range.
std::optional<int64_t> request_integer(const Json& request, std::string_view key, int64_t min, int64_t max);

// true or false.
std::optional<bool> request_bool(const Json& request, std::string_view key);

// A non-negative JSON integer (up to 2^64 - 1), or nullopt for anything else.
std::optional<uint64_t> non_negative_integer(const Json* value);

}  // namespace qz::control
