#pragma once
// The manifest verification key: an Ed25519 public key as a PEM public-key
// block (SubjectPublicKeyInfo, id-Ed25519, 1.3.101.112), read strictly.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz::update {

using Ed25519PublicKey = std::array<uint8_t, 32>;

// Exactly "-----BEGIN PUBLIC KEY-----\n", 60 base64 characters, "\n" and
// "-----END PUBLIC KEY-----", with at most one final "\n"; the 44 bytes are
// the DER prefix of an Ed25519 key and the 32 key bytes.
std::optional<Ed25519PublicKey> parse_ed25519_public_key_pem(std::string_view pem);

}  // namespace qz::update
