#include "manager/release_content/json_rules.h"

#include <algorithm>
#include <cmath>

namespace qz::content {

namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool listed(std::string_view key, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), key) != names.end();
}

}  // namespace

bool check_allowed_keys(const Json& value, std::initializer_list<std::string_view> required,
                        std::initializer_list<std::string_view> optional) {
    if (!value.is_object()) return false;
    for (const std::string_view key : required) {
        if (!value.contains(key)) return false;
    }
    for (const auto& item : value.items()) {
        if (!listed(item.key(), required) && !listed(item.key(), optional)) return false;
    }
    return true;
}

std::optional<uint64_t> bounded_integer(const Json& value, uint64_t min, uint64_t max) {
    uint64_t n = 0;
    if (value.is_number_unsigned()) {
        n = value.get<uint64_t>();
    } else if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        if (v < 0) return std::nullopt;
        n = static_cast<uint64_t>(v);
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // Every bound is below 2^53, where doubles are exact integers.
        if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d > 9007199254740992.0) return std::nullopt;
        n = static_cast<uint64_t>(d);
    } else {
        return std::nullopt;
    }
    if (n < min || n > max) return std::nullopt;
    return n;
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string* text_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

namespace {

template <class IsDigit>
bool grouped_uuid(std::string_view text, IsDigit is_digit) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !is_digit(text[i])) return false;
    }
    return true;
}

}  // namespace

bool is_lowercase_uuid(std::string_view text) { return grouped_uuid(text, is_lower_hex); }

bool is_hyphenated_uuid(std::string_view text) {
    return grouped_uuid(text, [](char c) { return is_lower_hex(c) || (c >= 'A' && c <= 'F'); });
}

bool is_lowercase_sha256(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), is_lower_hex);
}

bool is_content_locale(std::string_view text) { return text == "en" || text == "zh-CN"; }

bool is_identifier(std::string_view text, size_t max_length, bool first_letter) {
    if (text.empty() || text.size() > max_length) return false;
    const auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!letter(text[0]) && (first_letter || !digit(text[0]))) return false;
    return std::all_of(text.begin(), text.end(), [&](char c) { return letter(c) || digit(c) || c == '-'; });
}

std::optional<uint64_t> parse_decimal_u64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

}  // namespace qz::content
