/*
 * Reads single members of a parsed request as typed optionals, so that a missing key, a wrong JSON
 * type and an unacceptable value all end in the same nullopt. The keyed readers look the member up
 * through find_member, test its type and only then extract it, so nothing is converted from one
 * type to another.
 */
#include "controlhost/json/request_fields.h"

#include "controlhost/json/utf_text.h"

namespace qz::control {

const Json* find_member(const Json& request, std::string_view key) {
    if (!request.is_object()) return nullptr;
    const auto it = request.find(key);
    return it == request.end() ? nullptr : &*it;
}

std::optional<std::string> request_string(const Json& request, std::string_view key, size_t limit) {
    const Json* v = find_member(request, key);
    if (!v || !v->is_string()) return std::nullopt;
    // Bound by reference, so a text refused below is never copied.
    const auto& text = v->get_ref<const Json::string_t&>();
    if (text.find('\0') != std::string::npos || utf16_length(text) > limit) return std::nullopt;
    return text;
}

std::optional<int64_t> integer_in_range(const Json& v, int64_t min, int64_t max) {
    int64_t value;
    // Tested first because is_number_integer() is true for unsigned values too.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        // Without this test 9223372036854775808 would turn into INT64_MIN in the cast and could
        // pass a negative `min`.
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;  // above every max used here
        value = static_cast<int64_t>(u);
    } else if (v.is_number_integer()) {
        value = v.get<int64_t>();
    } else {
        return std::nullopt;  // float forms (1.0, 1e0), strings, ...
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::optional<int64_t> request_integer(const Json& request, std::string_view key, int64_t min, int64_t max) {
    const Json* v = find_member(request, key);
    if (!v) return std::nullopt;
    return integer_in_range(*v, min, max);
}

std::optional<bool> request_bool(const Json& request, std::string_view key) {
    const Json* v = find_member(request, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<uint64_t> non_negative_integer(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<uint64_t>();
    // A signed value can still be non-negative, for example one built from an int in code.
    if (value->is_number_integer()) {
        const int64_t s = value->get<int64_t>();
        if (s >= 0) return static_cast<uint64_t>(s);
    }
    return std::nullopt;
}

}  // namespace qz::control
