#pragma once
// SHA-256 of a byte string (the embedded assets' check).
#include <array>
#include <cstdint>
#include <string_view>

namespace qz::manager {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

}  // namespace qz::manager
