#pragma once
// The identifiers exchanged with the front end (requestId, sessionId,
// token): UUID version 4 texts, made from the system's random source.
#include <string>
#include <string_view>

namespace qz::content {

// Hyphenated, lower case, version 4, RFC 4122 variant: the only form that
// re-formatting a parsed value gives back.
bool is_canonical_uuid_v4(std::string_view text);

std::string new_uuid_v4();

}  // namespace qz::content
