// A bounded fuzz run of the two readers of outside input, the signed
// manifest and the content document: random bytes and mutations of valid
// inputs (re-signed, so that the claims reader is reached), a fixed seed and
// count. Nothing may crash, and every answer is one of the reader's codes.
#include "manager/release_content/tests/document_fixture.h"
#include "manager/update_manifest/tests/manifest_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace qz::update {
namespace {

constexpr int kRounds = 1500;

class Mutator {
public:
    explicit Mutator(uint64_t seed) : rng_(seed) {}

    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    std::string random_bytes(size_t max) {
        std::string s(below(max + 1), '\0');
        for (char& c : s) c = static_cast<char>(below(256));
        return s;
    }

    // One to four edits: flip, replace with a JSON-ish byte, insert, delete,
    // truncate, duplicate a slice.
    std::string mutate(std::string s) {
        static constexpr char kTokens[] = "{}[]\":,.-+eE0123456789 \\ntrufals=_";
        const size_t edits = 1 + below(4);
        for (size_t e = 0; e < edits; ++e) {
            const size_t at = below(s.size() + 1);
            switch (below(6)) {
                case 0:
                    if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1 << below(8)));
                    break;
                case 1:
                    if (at < s.size()) s[at] = kTokens[below(sizeof kTokens - 1)];
                    break;
                case 2: s.insert(at, 1, kTokens[below(sizeof kTokens - 1)]); break;
                case 3:
                    if (at < s.size()) s.erase(at, 1 + below(8));
                    break;
                case 4: s.resize(at); break;
                case 5: {
                    const size_t len = below(32);
                    s.insert(at, s.substr(below(s.size() + 1), len));
                    break;
                }
            }
        }
        return s;
    }

private:
    std::mt19937_64 rng_;
};

void expect_manifest_code(const UpdateResult<UpdateRelease>& r) {
    if (!r) {
        EXPECT_TRUE(r.error() == UpdateError::ManifestInvalid || r.error() == UpdateError::NotPublished);
    }
}

TEST(ParsersFuzz, SignedManifest) {
    Mutator m(0x5eed0001);
    const std::string header = test::header_json().dump(), claims = test::claims_json().dump();
    const std::string valid = test::answer();
    int accepted = 0, reached_claims = 0;
    for (int i = 0; i < kRounds; ++i) {
        expect_manifest_code(test::verify(m.random_bytes(512)));
        expect_manifest_code(test::verify(m.mutate(valid)));
        // Mutated header or claims JSON, signed: the readers behind the
        // signature see hostile JSON too.
        const auto signed_claims =
            test::verify(test::body_of(test::compact(test::b64url(header), test::b64url(m.mutate(claims)))));
        expect_manifest_code(signed_claims);
        reached_claims += 1;
        accepted += signed_claims.ok();
        expect_manifest_code(
            test::verify(test::body_of(test::compact(test::b64url(m.mutate(header)), test::b64url(claims)))));
    }
    // Deep nesting is refused, not recursed into.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    expect_manifest_code(test::verify(test::body_of(test::compact(test::b64url(header), test::b64url(deep)))));
    expect_manifest_code(test::verify(deep));
    EXPECT_EQ(reached_claims, kRounds);
    EXPECT_LT(accepted, kRounds);
}

TEST(ParsersFuzz, ContentDocument) {
    using namespace content;
    Mutator m(0x5eed0002);
    const std::string valid = content::test::document_json().dump();
    const ReleaseBinding binding = content::test::expected_binding();
    int formats = 0;
    for (int i = 0; i < kRounds; ++i) {
        for (const std::string& bytes : {m.random_bytes(512), m.mutate(valid)}) {
            // An entry that matches the bytes, so that the reader parses them.
            const auto r = validate_release_content_document(bytes, content::test::entry_for(bytes), binding,
                                                             content::test::test_hosts());
            if (!r) {
                EXPECT_TRUE(r.error() == ContentError::Format || r.error() == ContentError::Integrity);
                formats += r.error() == ContentError::Format;
            }
            // And the entry of the valid bytes: integrity refuses first.
            const auto against_valid = validate_release_content_document(bytes, content::test::entry_for(valid),
                                                                         binding, content::test::test_hosts());
            if (bytes != valid) {
                EXPECT_EQ(against_valid.error(), ContentError::Integrity);
            }
        }
    }
    const std::string deep = std::string(30000, '[') + std::string(30000, ']');
    EXPECT_EQ(
        validate_release_content_document(deep, content::test::entry_for(deep), binding, content::test::test_hosts())
            .error(),
        ContentError::Format);
    EXPECT_GT(formats, kRounds);
}

}  // namespace
}  // namespace qz::update
