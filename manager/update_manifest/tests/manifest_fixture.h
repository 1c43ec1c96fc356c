/*
 * Builds answers that verify_signed_manifest accepts by default and lets a test replace the part
 * it wants to spoil. windows_release goes into claims_json, answer encodes and signs that with
 * header_json, and verify checks the result against test_settings at a fixed time. The key, its
 * PEM in the settings and the signatures come from one TestKey, so they agree. The key id,
 * audience and hosts must agree across the settings and the JSON builders too.
 */
#pragma once
// Signed update manifests for tests: a fixed test key, the deployment
// values it goes with, a valid Windows release, and the signing of any
// header and claims bytes as the release service signs them.
#include "manager/release_content/sha256.h"
#include "manager/release_settings/release_settings.h"
#include "manager/update_manifest/signed_manifest.h"

#include <sodium.h>

#include <array>
#include <string>

namespace qz::update::test {

// The reverse of decode_symbols, with padding only for the standard alphabet. The byte 0x41 gives
// "Q" from its top 6 bits and "Q" from the last 2 shifted up by 4: "QQ", or "QQ==" padded.
inline std::string base64_encode(std::string_view bytes, bool url) {
    const char* alphabet = url ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                               : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : bytes) {
        // Without the cast a byte from 0x80 up could be sign-extended and overwrite the bits still
        // waiting above it.
        bits = (bits << 8) | static_cast<unsigned char>(c);
        count += 8;
        // A loop, since each third byte brings the count to 12 and yields two symbols.
        while (count >= 6) {
            count -= 6;
            out.push_back(alphabet[(bits >> count) & 0x3F]);
        }
    }
    // The fill bits are zero, which the decoders insist on.
    if (count > 0) out.push_back(alphabet[(bits << (6 - count)) & 0x3F]);
    if (!url) {
        while (out.size() % 4) out.push_back('=');
    }
    return out;
}

inline std::string b64url(std::string_view bytes) { return base64_encode(bytes, true); }

// The release service's test signing key, from a fixed seed.
struct TestKey {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

    TestKey() {
        content::sodium_ready();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        // A fixed seed gives the same key pair in each run, and Ed25519 signing is deterministic,
        // so equal input gives equal signatures.
        for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(0x42 + i);
        crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    }

    std::string pem() const {
        // The length is passed because the prefix ends in a zero byte, where a plain C string
        // would stop after 11.
        std::string der("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
        der.append(reinterpret_cast<const char*>(pk.data()), pk.size());
        return "-----BEGIN PUBLIC KEY-----\n" + base64_encode(der, false) + "\n-----END PUBLIC KEY-----\n";
    }

    std::string sign(std::string_view input) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                             sk.data());
        return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
    }
};

// Built on first use, so test_settings can call it during its own initialisation whatever the
// order of static objects.
inline const TestKey& test_key() {
    static const TestKey key;
    return key;
}

inline const manager::ReleaseSettings& test_settings() {
    static const manager::ReleaseSettings settings = [] {
        manager::ReleaseSettings s = manager::shipped_release_settings();
        s.hosts = {"api.test.invalid:8443", "dl.test.invalid:9443", "https://www.qzlab.com.cn/"};
        // The first two values must equal the "kid" of header_json and the "aud" of claims_json,
        // or the default answer is refused.
        s.trust = {"rivu-test-key-1", "rivu-desktop-test", test_key().pem()};
        return s;
    }();
    return settings;
}

// ManifestCheck holds references; they stay valid because test_settings returns a static object.
inline ManifestCheck test_check() { return ManifestCheck{test_settings().trust, test_settings().hosts}; }

// Serves as both the default iat and the default now. The default answer verifies for now from
// kNow - 30 to kNow + 299.
inline constexpr uint64_t kNow = 1'800'000'000;
inline constexpr char kFileId[] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// The version also goes into the file name, the URL and signatureException, and file id, hash and
// size appear more than once. Editing one field of the result leaves its copies unchanged.
inline Json windows_release(const std::string& version = "1.3.0") {
    const std::string file_name = "QZ-RIVU-" + version + "-Windows-Installer-r2.exe";
    const std::string sha(64, 'e');
    return {{"status", "PUBLISHED"},
            {"version", version},
            {"fileName", file_name},
            {"buildRevision", 2},
            {"releaseNotes", {{"zh-CN", "修复了若干问题。"}, {"en", "Fixes."}}},
            {"fileId", kFileId},
            {"sizeBytes", 12345678},
            {"sha256", sha},
            {"publishedAt", "2027-01-02T03:04:05Z"},
            {"url", "https://" + test_settings().hosts.downloadsHost + "/releases/rivu/" + kFileId + "/" + file_name},
            {"platform", "windows"},
            {"architecture", "x64"},
            {"anonymousDownload", true},
            {"installer",
             {{"type", "INNO_SETUP"},
              {"appId", "{C56548CE-C6DE-4CBB-B0DB-D6E1472AECBE}"},
              {"scope", "MACHINE"},
              {"requiresElevation", true},
              {"executableRelativePath", "manager\\QZVCAMManager.exe"},
              {"upgradeBehavior", "SAME_APP_ID_IN_PLACE"}}},
            {"codeSignature", "NOT_SIGNED"},
            {"signatureException",
             {{"kind", "HUMAN_APPROVED_UNSIGNED_ARTIFACT"},
              {"fileId", kFileId},
              {"sha256", sha},
              {"sizeBytes", 12345678},
              {"version", version},
              {"appliesToOtherArtifacts", false},
              {"approvalEvidence", "Approved by the release board."}}}};
}

inline Json header_json() { return {{"alg", "EdDSA"}, {"kid", "rivu-test-key-1"}, {"typ", "JWT"}}; }

// The lifetime must be exactly 300 seconds, as verify_signed_manifest tests for equality.
inline Json claims_json(uint64_t iat = kNow, Json windows = windows_release()) {
    return {{"iat", iat},
            {"exp", iat + 300},
            {"iss", "https://" + test_settings().hosts.apiHost},
            {"aud", "rivu-desktop-test"},
            {"manifest", {{"schemaVersion", 1}, {"productId", "rivu"}, {"windows", std::move(windows)}}}};
}

// The compact form of header and claims bytes, signed by the test key.
inline std::string compact(const std::string& header_segment, const std::string& claims_segment) {
    // Takes segments as they are, so a test can put a valid signature on malformed base64url or
    // JSON and reach the checks behind the signature.
    const std::string input = header_segment + "." + claims_segment;
    return input + "." + b64url(test_key().sign(input));
}

// Separate from compact, so a test can wrap a manifest altered after signing.
inline std::string body_of(const std::string& signed_manifest) {
    return Json{{"signedManifest", signed_manifest}}.dump();
}

// A releases-endpoint answer for these header and claims.
inline std::string answer(const Json& header = header_json(), const Json& claims = claims_json()) {
    return body_of(compact(b64url(header.dump()), b64url(claims.dump())));
}

inline UpdateResult<UpdateRelease> verify(const std::string& body, uint64_t now = kNow) {
    return verify_signed_manifest(body, now, test_check());
}

}  // namespace qz::update::test
