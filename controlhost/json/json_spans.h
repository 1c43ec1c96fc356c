#pragma once
// Where the elements of an array member of a JSON document lie in its text,
// so that a part the reader could not use can be written back exactly as it
// was. The text must be one valid JSON value (parse_json accepted it).
#include <optional>
#include <string_view>
#include <vector>

namespace qz::control {

// The source text of each element of the array that the top-level object's
// member `key` holds (the last such member, as the parser keeps it);
// nullopt when the document is no object or the member no array.
std::optional<std::vector<std::string_view>> array_member_elements(std::string_view json, std::string_view key);

}  // namespace qz::control
