/*
 * Wraps libsodium's incremental SHA-256 and writes the digest as text; `sha256_hex` runs the whole
 * sequence for a single buffer.
 */
#include "manager/release_content/sha256.h"

namespace qz::content {

bool sodium_ready() {
    // `sodium_init` returns 1 when already initialised, so only negative values mean failure. The
    // static runs it once, even with several threads.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

Sha256::Sha256() {
    sodium_ready();
    crypto_hash_sha256_init(&state_);
}

void Sha256::update(const void* data, size_t length) {
    crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), length);
}

std::string Sha256::finish_hex() {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(2 * sizeof digest, '0');
    for (size_t i = 0; i < sizeof digest; ++i) {
        // High half first: 0xA7 becomes "a7".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return hex;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish_hex();
}

}  // namespace qz::content
