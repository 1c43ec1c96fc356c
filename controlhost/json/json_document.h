#pragma once
// Strict JSON parsing for requests and the settings file: one value, only
// white space after it, at most kMaxJsonDepth nested arrays and objects
// (the writer recurses, so depth is bounded where input enters), and a
// record of the objects in which a key was repeated (the parsed value keeps
// the last one), and of the integers too large for 64 bits.
#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qz::control {

using Json = nlohmann::json;

inline constexpr size_t kMaxJsonDepth = 64;

// What a leading UTF-8 byte order mark gets: requests refuse it (the client
// never writes one); the settings file skips it (editors such as Notepad
// write one).
enum class BomRule { Refuse, Skip };

struct JsonDocument {
    Json value;
    // JSON pointers ("" for the root, "/instances/0", ...) of the objects
    // that held some key more than once.
    std::set<std::string> repeatedKeyObjects;
    // JSON pointers of the integers written beyond the 64-bit range (the
    // parsed value holds them as floating point).
    std::set<std::string> oversizedIntegers;

    bool has_repeated_key(const std::string& pointer) const { return repeatedKeyObjects.count(pointer) != 0; }
    bool is_oversized_integer(const std::string& pointer) const { return oversizedIntegers.count(pointer) != 0; }
};

// Parses `text`; nullopt when it is not exactly one JSON value (trailing
// white space allowed), nests too deep, or holds invalid UTF-8.
std::optional<JsonDocument> parse_json(std::string_view text, BomRule bom);

// "/" + the key escaped as a JSON pointer token ("~" -> "~0", "/" -> "~1").
std::string pointer_token(std::string_view key);

}  // namespace qz::control
