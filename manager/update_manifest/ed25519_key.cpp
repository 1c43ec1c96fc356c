/*
 * Reads an Ed25519 public key from PEM by comparing fixed text and a fixed DER prefix at fixed
 * positions, with no general PEM or ASN.1 parsing.
 */
#include "manager/update_manifest/ed25519_key.h"

#include "manager/update_manifest/base64.h"

#include <algorithm>

namespace qz::update {

namespace {

constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----\n";
constexpr std::string_view kEnd = "\n-----END PUBLIC KEY-----";
// SEQUENCE { SEQUENCE { OID 1.3.101.112 } BIT STRING (33 bytes, 0 unused bits) }
constexpr uint8_t kSpkiPrefix[12] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};

}  // namespace

std::optional<Ed25519PublicKey> parse_ed25519_public_key_pem(std::string_view pem) {
    if (!pem.empty() && pem.back() == '\n') pem.remove_suffix(1);
    // With the exact size known, none of the substr offsets below can fall outside the text.
    if (pem.size() != kBegin.size() + 60 + kEnd.size()) return std::nullopt;
    if (pem.substr(0, kBegin.size()) != kBegin || pem.substr(pem.size() - kEnd.size()) != kEnd) return std::nullopt;
    const auto der = decode_base64(pem.substr(kBegin.size(), 60));
    // 60 characters decode to 45, 44 or 43 bytes with zero, one or two "="; only 44 goes on, 12 of
    // prefix and 32 of key.
    if (!der || der->size() != sizeof kSpkiPrefix + 32) return std::nullopt;
    if (!std::equal(std::begin(kSpkiPrefix), std::end(kSpkiPrefix), der->begin(),
                    [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
        return std::nullopt;
    Ed25519PublicKey key;
    std::transform(der->begin() + sizeof kSpkiPrefix, der->end(), key.begin(),
                   [](char c) { return static_cast<uint8_t>(c); });
    return key;
}

}  // namespace qz::update
