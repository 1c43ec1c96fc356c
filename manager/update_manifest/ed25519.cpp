/*
 * Checks a detached Ed25519 signature with libsodium; a wrong length gives false, just as a failed
 * check does.
 */
#include "manager/update_manifest/ed25519.h"

#include "manager/release_content/sha256.h"

#include <sodium.h>

namespace qz::update {

bool verify_ed25519(const Ed25519PublicKey& key, std::string_view message, std::string_view signature) {
    // libsodium is given no signature length and reads 64 bytes, so a shorter one must stop here.
    if (signature.size() != crypto_sign_BYTES || !content::sodium_ready()) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key.data()) == 0;
}

}  // namespace qz::update
