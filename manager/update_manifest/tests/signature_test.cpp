// Strict base64, the PEM key reader and Ed25519 verification: RFC 8032's
// vectors, flipped bits, a non-canonical S and a small-order key.
#include "manager/update_manifest/base64.h"
#include "manager/update_manifest/ed25519.h"
#include "manager/update_manifest/ed25519_key.h"
#include "manager/update_manifest/tests/manifest_fixture.h"

#include <gtest/gtest.h>

namespace qz::update {
namespace {

std::string unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

Ed25519PublicKey key_of(std::string_view hex) {
    Ed25519PublicKey key{};
    const std::string bytes = unhex(hex);
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

struct Vector {
    const char* name;
    const char* publicKey;
    const char* message;
    const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Vector kRfc8032[] = {
    {"test 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141438e7a100b"},
    {"test 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
    {"test 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "027beceea1ec40a"},
};

TEST(Ed25519, Rfc8032VectorsVerifyAndEveryFlippedBitRefuses) {
    for (const Vector& v : kRfc8032) {
        SCOPED_TRACE(v.name);
        const Ed25519PublicKey key = key_of(v.publicKey);
        const std::string message = unhex(v.message), signature = unhex(v.signature);
        EXPECT_TRUE(verify_ed25519(key, message, signature));
        for (size_t bit = 0; bit < signature.size() * 8; ++bit) {
            std::string flipped = signature;
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            ASSERT_FALSE(verify_ed25519(key, message, flipped)) << "signature bit " << bit;
        }
        for (size_t bit = 0; bit < message.size() * 8; ++bit) {
            std::string flipped = message;
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            ASSERT_FALSE(verify_ed25519(key, flipped, signature)) << "message bit " << bit;
        }
        EXPECT_FALSE(verify_ed25519(key, message + "x", signature));
        EXPECT_FALSE(verify_ed25519(key, message, signature.substr(0, 63)));
    }
}

TEST(Ed25519, VerificationIsStrict) {
    const Vector& v = kRfc8032[0];
    const Ed25519PublicKey key = key_of(v.publicKey);
    // S + L (the group order) verifies in lax implementations.
    std::string signature = unhex(v.signature);
    const std::string order = unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    unsigned carry = 0;
    for (size_t i = 0; i < 32; ++i) {
        const unsigned sum =
            static_cast<unsigned char>(signature[32 + i]) + static_cast<unsigned char>(order[i]) + carry;
        signature[32 + i] = static_cast<char>(sum & 0xFF);
        carry = sum >> 8;
    }
    EXPECT_FALSE(verify_ed25519(key, "", signature));
    // The identity as key, R the identity and S = 0 "verifies" any message
    // without small-order checks.
    const Ed25519PublicKey identity = key_of("0100000000000000000000000000000000000000000000000000000000000000");
    const std::string forged =
        unhex("0100000000000000000000000000000000000000000000000000000000000000") + std::string(32, '\0');
    EXPECT_FALSE(verify_ed25519(identity, "any message", forged));
}

TEST(Base64Url, DecodesOnlyTheCanonicalUnpaddedForm) {
    struct Case {
        const char* text;
        const char* bytes;  // nullptr: refused
    };
    const Case cases[] = {
        {"", ""},          {"YQ", "a"},      {"YWI", "ab"},       {"YWJj", "abc"}, {"YQ==", nullptr},
        {"YWI=", nullptr}, {"YR", nullptr},  {"YWJ", nullptr},    {"Y", nullptr},  {"YW+j", nullptr},
        {"YW/j", nullptr}, {"Y Q", nullptr}, {"_-8", "\xff\xef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = decode_base64url(c.text);
        if (c.bytes) {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, c.bytes);
        } else {
            EXPECT_FALSE(got);
        }
    }
    EXPECT_EQ(decode_base64("YWI="), "ab");
    EXPECT_FALSE(decode_base64("YWI"));
    EXPECT_FALSE(decode_base64("YWJ="));
    EXPECT_FALSE(decode_base64("Y=I="));
}

TEST(PemKey, StrictBlock) {
    const std::string pem = update::test::test_key().pem();  // with its final line feed: 113 characters
    ASSERT_EQ(pem.size(), 113u);
    const auto key = parse_ed25519_public_key_pem(pem);
    ASSERT_TRUE(key);
    EXPECT_TRUE(std::equal(key->begin(), key->end(), update::test::test_key().pk.begin()));
    const std::string bare = pem.substr(0, 112);
    EXPECT_TRUE(parse_ed25519_public_key_pem(bare));

    struct Case {
        const char* name;
        std::string text;
    };
    const size_t body = std::string("-----BEGIN PUBLIC KEY-----\n").size();
    std::string oid = bare;
    oid[body + 9] = oid[body + 9] == 'V' ? 'W' : 'V';  // inside "K2Vw", the OID 1.3.101.112
    const Case refused[] = {
        {"two final line feeds", pem + "\n"},
        {"CRLF line ends", "-----BEGIN PUBLIC KEY-----\r\n" + pem.substr(body, 60) + "\r\n-----END PUBLIC KEY-----"},
        {"leading blank", " " + bare},
        {"private key label", "-----BEGIN PRIVATE KEY-----\n" + bare.substr(body)},
        {"changed OID character", oid},
        {"body split in two lines", bare.substr(0, body + 30) + "\n" + bare.substr(body + 30)},
        {"empty", ""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parse_ed25519_public_key_pem(c.text));
    }
    // The shipped key parses.
    EXPECT_TRUE(parse_ed25519_public_key_pem(manager::shipped_release_settings().trust.verificationKeyPem));
}

}  // namespace
}  // namespace qz::update
