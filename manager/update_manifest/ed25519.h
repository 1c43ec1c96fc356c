#pragma once
// Ed25519 signature verification (RFC 8032, libsodium): strict, so a
// non-canonical S, a small-order R or key, or a non-canonical key refuse.
#include "manager/update_manifest/ed25519_key.h"

#include <string_view>

namespace qz::update {

bool verify_ed25519(const Ed25519PublicKey& key, std::string_view message, std::string_view signature);

}  // namespace qz::update
