#pragma once
// Strict base64 decoders (RFC 4648): a text decodes only in its one
// canonical spelling, so equal bytes have one encoding.
#include <optional>
#include <string>
#include <string_view>

namespace qz::update {

// Section 5's URL-safe alphabet without padding: "=", a character outside
// the alphabet, a length of 4n + 1 or non-zero trailing bits refuse.
std::optional<std::string> decode_base64url(std::string_view text);

// Section 4's alphabet with its "=" padding to a multiple of 4 characters;
// non-zero trailing bits refuse.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace qz::update
