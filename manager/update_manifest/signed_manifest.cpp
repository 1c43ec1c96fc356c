/*
 * Takes the answer from JSON text to a release in one pass that stops at the first failed check.
 * The compact text is split in three, the header must name the expected key, and the signature is
 * checked over the header and claims as received. Only then are the claims decoded and tested for
 * time, issuer and audience, and the release read. The segments are views into the parsed answer,
 * which must outlive them.
 */
#include "manager/update_manifest/signed_manifest.h"

#include "controlhost/json/json_document.h"
#include "manager/update_manifest/base64.h"
#include "manager/update_manifest/ed25519.h"
#include "manager/update_manifest/windows_release.h"

#include <limits>
#include <optional>

namespace qz::update {

namespace {

// The checks made here all fail with this one code, even for a configured key that does not parse;
// another code can only come from read_windows_release.
constexpr UpdateError kInvalid = UpdateError::ManifestInvalid;
constexpr uint64_t kManifestLifetime = 300;
// Allows for an iat ahead of the local clock; expiry gets no such allowance.
constexpr uint64_t kClockSkew = 30;

using content::member;
using content::text_member;

// Strict JSON: one value, bounded depth, no byte order mark.
std::optional<Json> parse(std::string_view text) {
    auto doc = control::parse_json(text, control::BomRule::Refuse);
    if (!doc) return std::nullopt;
    return std::move(doc->value);
}

bool text_is(const Json& object, std::string_view key, std::string_view expected) {
    const std::string* t = text_member(object, key);
    return t && *t == expected;
}

// A negative, fractional or quoted number gives nullopt, so the time checks work on plain unsigned
// values.
std::optional<uint64_t> unsigned_claim(const Json& claims, std::string_view key) {
    const Json* v = member(claims, key);
    if (!v || !v->is_number_unsigned()) return std::nullopt;
    return v->get<uint64_t>();
}

struct Segments {
    std::string_view header, claims, signature;
};

// Needs exactly two dots: "a.b" and "a.b.c.d" are refused. Empty segments pass here and are left
// to the later checks.
std::optional<Segments> split_compact(std::string_view text) {
    const size_t first = text.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    return Segments{text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
}

// "crit" lists extensions a reader must understand; none is handled here, so its mere presence
// refuses.
bool valid_header(const Json& header, const manager::ManifestTrust& trust) {
    return text_is(header, "alg", "EdDSA") && text_is(header, "kid", trust.keyId) && text_is(header, "typ", "JWT") &&
           !header.contains("crit");
}

}  // namespace

UpdateResult<UpdateRelease> verify_signed_manifest(std::string_view body, uint64_t now, const ManifestCheck& check) {
    if (body.size() > kMaxAnswerBytes) return kInvalid;
    const auto answer = parse(body);
    if (!answer) return kInvalid;
    const auto key = parse_ed25519_public_key_pem(check.trust.verificationKeyPem);
    if (!key) return kInvalid;

    const std::string* signed_manifest = text_member(*answer, "signedManifest");
    if (!signed_manifest || signed_manifest->size() > kMaxSignedManifestBytes) return kInvalid;
    const auto segments = split_compact(*signed_manifest);
    if (!segments) return kInvalid;

    const auto header_bytes = decode_base64url(segments->header);
    if (!header_bytes) return kInvalid;
    const auto header = parse(*header_bytes);
    if (!header || !valid_header(*header, check.trust)) return kInvalid;

    const auto signature = decode_base64url(segments->signature);
    if (!signature || signature->size() != 64) return kInvalid;
    // The signed bytes are the front of the received text, not a new encoding: for "ab.cd.ef" 2 +
    // 1 + 2 = 5 characters, "ab.cd".
    const std::string_view signing_input(signed_manifest->data(),
                                         segments->header.size() + 1 + segments->claims.size());
    if (!verify_ed25519(*key, signing_input, *signature)) return kInvalid;

    const auto claims_bytes = decode_base64url(segments->claims);
    if (!claims_bytes) return kInvalid;
    const auto claims = parse(*claims_bytes);
    if (!claims || !claims->is_object()) return kInvalid;
    const auto iat = unsigned_claim(*claims, "iat");
    const auto exp = unsigned_claim(*claims, "exp");
    if (!iat || !exp) return kInvalid;
    if (!text_is(*claims, "iss", "https://" + check.hosts.apiHost)) return kInvalid;
    if (!text_is(*claims, "aud", check.trust.audience)) return kInvalid;
    // Held at the largest value, as a sum that wrapped would give a tiny limit and refuse a valid
    // iat.
    const uint64_t latest_issue = now > std::numeric_limits<uint64_t>::max() - kClockSkew
                                      ? std::numeric_limits<uint64_t>::max()
                                      : now + kClockSkew;
    // The order test comes first because the subtraction would wrap. With now = 1000, iat may be
    // 701 to 1030: 700 expires at 1000 exactly, 1031 is too far ahead.
    if (*exp < *iat || *exp - *iat != kManifestLifetime || *iat > latest_issue || *exp <= now) return kInvalid;

    const Json* payload = member(*claims, "manifest");
    if (!payload || !payload->is_object()) return kInvalid;
    const Json* schema = member(*payload, "schemaVersion");
    if (!schema || !schema->is_number_unsigned() || schema->get<uint64_t>() != 1) return kInvalid;
    if (!text_is(*payload, "productId", "rivu")) return kInvalid;

    auto release = read_windows_release(member(*payload, "windows"), check.hosts);
    if (!release) return release.error();
    // The expiry stands in the claims, outside the object that read_windows_release is given.
    release->expiresAt = *exp;
    return release;
}

}  // namespace qz::update
