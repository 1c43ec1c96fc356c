#pragma once
// SHA-256 (libsodium) with its digest as 64 lower-case hexadecimal digits,
// the form in which release content and installers are named.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz::content {

class Sha256 {
public:
    Sha256();
    void update(const void* data, size_t length);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest in lower-case hexadecimal; the state is spent.
    std::string finish_hex();

private:
    crypto_hash_sha256_state state_;
};

std::string sha256_hex(std::string_view bytes);

// Makes libsodium ready (once per process; safe from any thread).
bool sodium_ready();

}  // namespace qz::content
