// The compact JWS manifest: every form, header, signature, claims, time,
// payload and release rule, each accepted or refused with its exact code.
#include "manager/update_manifest/base64.h"
#include "manager/update_manifest/signed_manifest.h"
#include "manager/update_manifest/tests/manifest_fixture.h"
#include "manager/update_manifest/windows_release.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz::update {
namespace {

using namespace test;
constexpr UpdateError kInvalid = UpdateError::ManifestInvalid;
constexpr UpdateError kNotPublished = UpdateError::NotPublished;

TEST(SignedManifest, AValidAnswerGivesTheRelease) {
    const auto release = verify(answer());
    ASSERT_TRUE(release) << update_error_text(release.error());
    EXPECT_EQ(release->version, "1.3.0");
    EXPECT_EQ(release->buildRevision, 2u);
    EXPECT_EQ(release->expiresAt, kNow + 300);
    EXPECT_EQ(release->fileId, kFileId);
    EXPECT_EQ(release->fileName, "QZ-RIVU-1.3.0-Windows-Installer-r2.exe");
    EXPECT_EQ(release->sizeBytes, 12345678u);
    EXPECT_EQ(release->sha256, std::string(64, 'e'));
    EXPECT_EQ(release->publishedAt, "2027-01-02T03:04:05Z");
    ASSERT_EQ(release->releaseNotes.size(), 2u);
    EXPECT_EQ(release->releaseNotes.begin()->first, "en");
    EXPECT_FALSE(release->releaseContent);
}

TEST(SignedManifest, FormAndSize) {
    const std::string good = compact(b64url(header_json().dump()), b64url(claims_json().dump()));
    const std::string h = b64url(header_json().dump()), c = b64url(claims_json().dump());
    struct Case {
        const char* name;
        std::string body;
    };
    std::string padded_header = header_json().dump();
    while (b64url(padded_header).size() % 4 == 0) padded_header += ' ';
    const Case cases[] = {
        {"not JSON", "signedManifest"},
        {"not an object", Json::array({good}).dump()},
        {"no signedManifest", Json{{"manifest", good}}.dump()},
        {"signedManifest not text", Json{{"signedManifest", 1}}.dump()},
        {"two segments", body_of(h + "." + c)},
        {"four segments", body_of(good + ".e30")},
        {"padded header", body_of(compact(b64url(padded_header) + "=", c))},
        {"header outside the alphabet", body_of(compact(h + "*", c))},
        {"byte order mark", "\xEF\xBB\xBF" + body_of(good)},
        {"signature of 63 bytes", body_of(h + "." + c + "." + b64url(std::string(63, 'x')))},
        {"signature of 65 bytes", body_of(h + "." + c + "." + b64url(std::string(65, 'x')))},
        {"signedManifest of 65,537 bytes", body_of(good + std::string(65537 - good.size(), 'A'))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto r = verify(k.body);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), kInvalid);
    }
    // The whole answer is examined up to 131,072 bytes; one byte more is refused.
    std::string body = body_of(good);
    body.insert(body.size() - 1, ",\"pad\":\"" + std::string(131072 - body.size() - 9, 'x') + "\"");
    ASSERT_EQ(body.size(), 131072u);
    EXPECT_TRUE(verify(body));
    body.insert(body.size() - 2, "x");
    EXPECT_EQ(verify(body).error(), kInvalid);
}

TEST(SignedManifest, SignatureCoversTheSegmentsAsReceived) {
    const std::string h = b64url(header_json().dump()), c = b64url(claims_json().dump());
    const std::string good = compact(h, c);
    const std::string sig = good.substr(good.rfind('.') + 1);
    // The same claims JSON written with other bytes.
    const std::string respaced = b64url(claims_json().dump(1));
    EXPECT_EQ(verify(body_of(h + "." + respaced + "." + sig)).error(), kInvalid);
    // A flipped bit anywhere in header, claims or signature.
    const std::string raw_sig = *decode_base64url(sig);
    for (size_t i = 0; i < raw_sig.size(); i += 7) {
        std::string flipped = raw_sig;
        flipped[i] ^= 0x01;
        EXPECT_EQ(verify(body_of(h + "." + c + "." + b64url(flipped))).error(), kInvalid);
    }
    for (size_t i = 0; i < c.size(); i += 11) {
        std::string changed = c;
        changed[i] = changed[i] == 'A' ? 'B' : 'A';
        EXPECT_EQ(verify(body_of(h + "." + changed + "." + sig)).error(), kInvalid) << "claims byte " << i;
    }
    for (size_t i = 0; i < h.size(); i += 5) {
        std::string changed = h;
        changed[i] = changed[i] == 'A' ? 'B' : 'A';
        EXPECT_EQ(verify(body_of(changed + "." + c + "." + sig)).error(), kInvalid) << "header byte " << i;
    }
    // Signed by another key.
    manager::ReleaseSettings other = test_settings();
    other.trust.verificationKeyPem = manager::shipped_release_settings().trust.verificationKeyPem;
    EXPECT_EQ(verify_signed_manifest(answer(), kNow, ManifestCheck{other.trust, other.hosts}).error(), kInvalid);
    other.trust.verificationKeyPem = "not a key";
    EXPECT_EQ(verify_signed_manifest(answer(), kNow, ManifestCheck{other.trust, other.hosts}).error(), kInvalid);
}

using Edit = std::function<void(Json&)>;

TEST(SignedManifest, HeaderRules) {
    struct Case {
        const char* name;
        Edit edit;
        bool ok;
    };
    const Case cases[] = {
        {"extra member ignored", [](Json& h) { h["cty"] = "x"; }, true},
        {"alg Ed25519", [](Json& h) { h["alg"] = "Ed25519"; }, false},
        {"alg none", [](Json& h) { h["alg"] = "none"; }, false},
        {"other kid", [](Json& h) { h["kid"] = "rivu-test-key-2"; }, false},
        {"typ jwt", [](Json& h) { h["typ"] = "jwt"; }, false},
        {"no typ", [](Json& h) { h.erase("typ"); }, false},
        {"crit null", [](Json& h) { h["crit"] = nullptr; }, false},
        {"crit list", [](Json& h) { h["crit"] = {"exp"}; }, false},
        {"header an array", [](Json& h) { h = Json::array({"EdDSA"}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json header = header_json();
        c.edit(header);
        const auto r = verify(answer(header));
        EXPECT_EQ(r.ok(), c.ok);
        if (!r) {
            EXPECT_EQ(r.error(), kInvalid);
        }
    }
}

TEST(SignedManifest, ClaimRulesAndTimeWindows) {
    struct Case {
        const char* name;
        Edit edit;
        uint64_t now;
        bool ok;
    };
    const auto set = [](const char* key, Json value) { return [=](Json& c) { c[key] = value; }; };
    const auto window = [](uint64_t iat, uint64_t exp) {
        return [=](Json& c) {
            c["iat"] = iat;
            c["exp"] = exp;
        };
    };
    const Case cases[] = {
        {"exp - iat 299", window(kNow, kNow + 299), kNow, false},
        {"exp - iat 301", window(kNow, kNow + 301), kNow, false},
        {"exp before iat", window(kNow, kNow - 300), kNow, false},
        {"iat = now + 30", window(kNow + 30, kNow + 330), kNow, true},
        {"iat = now + 31", window(kNow + 31, kNow + 331), kNow, false},
        {"exp = now", window(kNow - 300, kNow), kNow, false},
        {"exp = now + 1", window(kNow - 299, kNow + 1), kNow, true},
        {"now near the end of time", window(kNow, kNow + 300), UINT64_MAX - 10, false},
        {"iat as a float", set("iat", 1.8e9), kNow, false},
        {"iat negative", set("iat", -1), kNow, false},
        {"iat text", set("iat", std::to_string(kNow)), kNow, false},
        {"no exp", [](Json& c) { c.erase("exp"); }, kNow, false},
        {"iss http", set("iss", "http://" + test_settings().hosts.apiHost), kNow, false},
        {"iss with a final slash", set("iss", "https://" + test_settings().hosts.apiHost + "/"), kNow, false},
        {"other aud", set("aud", "rivu-desktop"), kNow, false},
        {"aud a list", set("aud", Json::array({"rivu-desktop-test"})), kNow, false},
        {"no manifest", [](Json& c) { c.erase("manifest"); }, kNow, false},
        {"schemaVersion 1.0", [](Json& c) { c["manifest"]["schemaVersion"] = 1.0; }, kNow, false},
        {"schemaVersion \"1\"", [](Json& c) { c["manifest"]["schemaVersion"] = "1"; }, kNow, false},
        {"schemaVersion 2", [](Json& c) { c["manifest"]["schemaVersion"] = 2; }, kNow, false},
        {"productId other", [](Json& c) { c["manifest"]["productId"] = "rivu2"; }, kNow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json claims = claims_json();
        c.edit(claims);
        const auto r = verify(answer(header_json(), claims), c.now);
        EXPECT_EQ(r.ok(), c.ok);
        if (!r) {
            EXPECT_EQ(r.error(), kInvalid);
        }
    }
}

TEST(SignedManifest, NotPublishedOnlyAfterEveryEarlierRulePassed) {
    struct Case {
        const char* name;
        Edit edit;
        UpdateError code;
    };
    const Case cases[] = {
        {"status DRAFT", [](Json& c) { c["manifest"]["windows"]["status"] = "DRAFT"; }, kNotPublished},
        {"no status", [](Json& c) { c["manifest"]["windows"].erase("status"); }, kNotPublished},
        {"no windows", [](Json& c) { c["manifest"].erase("windows"); }, kNotPublished},
        {"windows a list", [](Json& c) { c["manifest"]["windows"] = Json::array(); }, kNotPublished},
        {"status DRAFT, other aud",
         [](Json& c) {
             c["manifest"]["windows"]["status"] = "DRAFT";
             c["aud"] = "other";
         },
         kInvalid},
        {"status DRAFT, productId other",
         [](Json& c) {
             c["manifest"]["windows"]["status"] = "DRAFT";
             c["manifest"]["productId"] = "other";
         },
         kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json claims = claims_json();
        c.edit(claims);
        const auto r = verify(answer(header_json(), claims));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.code);
    }
}

TEST(SignedManifest, ReleaseObjectRules) {
    struct Case {
        const char* name;
        Edit edit;
        bool ok;
    };
    const auto set = [](const char* key, Json value) { return [=](Json& w) { w[key] = value; }; };
    const auto versioned = [](const std::string& version) {
        return [=](Json& w) {
            const Json fresh = windows_release(version);
            w = fresh;
        };
    };
    const auto named = [](const std::string& file_name) {
        return [=](Json& w) {
            w["fileName"] = file_name;
            w["url"] = "https://" + test_settings().hosts.downloadsHost + "/releases/rivu/" + kFileId + "/" + file_name;
        };
    };
    const auto with_file_id = [](const std::string& id) {
        return [=](Json& w) {
            w["fileId"] = id;
            w["signatureException"]["fileId"] = id;
            w["url"] = "https://" + test_settings().hosts.downloadsHost + "/releases/rivu/" + id + "/" +
                       w["fileName"].get<std::string>();
        };
    };
    const auto sized = [](Json size) {
        return [=](Json& w) {
            w["sizeBytes"] = size;
            w["signatureException"]["sizeBytes"] = size;
        };
    };
    const Case cases[] = {
        {"version 0.0.0", versioned("0.0.0"), true},
        {"version 1.2.10", versioned("1.2.10"), true},
        {"version 1.02.3", versioned("1.02.3"), false},
        {"version 1.2", versioned("1.2"), false},
        {"version 1.2.3.4", versioned("1.2.3.4"), false},
        {"version 1.2.3-beta", versioned("1.2.3-beta"), false},
        {"version of 33 bytes", versioned("1.2." + std::string(29, '1')), false},
        {"version part over 64 bits", versioned("1.2.18446744073709551616"), false},
        {"version not text", set("version", 130), false},
        {"file name without revision", named("QZ-RIVU-1.3.0-Windows-Installer.exe"), true},
        {"file name -r007", named("QZ-RIVU-1.3.0-Windows-Installer-r007.exe"), true},
        {"file name bare -r", named("QZ-RIVU-1.3.0-Windows-Installer-r.exe"), false},
        {"file name -r and a letter", named("QZ-RIVU-1.3.0-Windows-Installer-rx.exe"), false},
        {"file name one extra character", named("QZ-RIVU-1.3.0-Windows-Installerx.exe"), false},
        {"file name lower case", named("qz-rivu-1.3.0-Windows-Installer.exe"), false},
        {"file name of another version", named("QZ-RIVU-1.3.1-Windows-Installer.exe"), false},
        {"file name over 180 bytes", named("QZ-RIVU-1.3.0-Windows-Installer-r" + std::string(144, '1') + ".exe"),
         false},
        {"file name of 180 bytes", named("QZ-RIVU-1.3.0-Windows-Installer-r" + std::string(143, '1') + ".exe"), true},
        {"no buildRevision", [](Json& w) { w.erase("buildRevision"); }, true},
        {"buildRevision 2^53", set("buildRevision", 9007199254740992ull), false},
        {"buildRevision 2^53 - 1", set("buildRevision", 9007199254740991ull), true},
        {"buildRevision 2.0", set("buildRevision", 2.0), false},
        {"empty releaseNotes", set("releaseNotes", Json::object()), false},
        {"releaseNotes key fr", set("releaseNotes", {{"fr", "x"}}), false},
        {"no releaseNotes", [](Json& w) { w.erase("releaseNotes"); }, true},
        {"note of spaces and line breaks", set("releaseNotes", {{"en", " \n \r\n\xE3\x80\x80"}}), false},
        {"note of 8,192 bytes", set("releaseNotes", {{"en", std::string(8192, 'n')}}), true},
        {"note of 8,193 bytes", set("releaseNotes", {{"en", std::string(8193, 'n')}}), false},
        {"note with a tab", set("releaseNotes", {{"en", "a\tb"}}), true},
        {"note with U+000B",
         set("releaseNotes", {{"en",
                               "a\x0b"
                               "b"}}),
         false},
        {"note of U+0085", set("releaseNotes", {{"en", "\xC2\x85"}}), false},
        {"fileId upper case", with_file_id("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"), true},
        {"fileId bare", with_file_id("aaaaaaaabbbb4ccc8dddeeeeeeeeeeee"), true},
        {"fileId braced", with_file_id("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"), true},
        {"fileId URN", with_file_id("urn:uuid:aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"), true},
        {"fileId braced bare", with_file_id("{aaaaaaaabbbb4ccc8dddeeeeeeeeeeee}"), false},
        {"fileId of 31 digits", with_file_id("aaaaaaaabbbb4ccc8dddeeeeeeeeeee"), false},
        {"fileId not hex", with_file_id("gaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"), false},
        {"sizeBytes 2^31", sized(2147483648ull), true},
        {"sizeBytes 0", sized(0), false},
        {"sizeBytes 2^31 + 1", sized(2147483649ull), false},
        {"sizeBytes 12.0", sized(12.0), false},
        {"sha256 upper case",
         [](Json& w) {
             w["sha256"] = std::string(64, 'E');
             w["signatureException"]["sha256"] = std::string(64, 'E');
         },
         true},
        {"sha256 of 63 digits", set("sha256", std::string(63, 'e')), false},
        {"publishedAt of 19 bytes", set("publishedAt", "2027-01-02T03:04:0Z"), false},
        {"publishedAt without Z", set("publishedAt", "2027-01-02T03:04:05+00:00"), false},
        {"publishedAt of 30 bytes", set("publishedAt", "2027-01-02T03:04:05.123456789Z"), true},
        {"url of the API host",
         [](Json& w) {
             std::string url = w["url"].get<std::string>();
             w["url"] = url.replace(8, test_settings().hosts.downloadsHost.size(), test_settings().hosts.apiHost);
         },
         false},
        {"url with a query", [](Json& w) { w["url"] = w["url"].get<std::string>() + "?x=1"; }, false},
        {"platform Windows", set("platform", "Windows"), false},
        {"architecture arm64", set("architecture", "arm64"), false},
        {"anonymousDownload false", set("anonymousDownload", false), false},
        {"anonymousDownload \"true\"", set("anonymousDownload", "true"), false},
        {"installer scope USER", [](Json& w) { w["installer"]["scope"] = "USER"; }, false},
        {"installer path with /",
         [](Json& w) { w["installer"]["executableRelativePath"] = "manager/QZVCAMManager.exe"; }, false},
        {"installer without requiresElevation", [](Json& w) { w["installer"].erase("requiresElevation"); }, false},
        {"VALID with a thumbprint",
         [](Json& w) {
             w["codeSignature"] = "VALID";
             w.erase("signatureException");
             w["signerThumbprint"] = std::string(40, 'A');
         },
         true},
        {"VALID with a short thumbprint",
         [](Json& w) {
             w["codeSignature"] = "VALID";
             w["signerThumbprint"] = std::string(39, 'a');
         },
         false},
        {"codeSignature other", set("codeSignature", "UNKNOWN"), false},
        {"NOT_SIGNED, appliesToOtherArtifacts",
         [](Json& w) { w["signatureException"]["appliesToOtherArtifacts"] = true; }, false},
        {"NOT_SIGNED, exception sha256 in upper case",
         [](Json& w) { w["signatureException"]["sha256"] = std::string(64, 'E'); }, true},
        {"NOT_SIGNED, exception of another size", [](Json& w) { w["signatureException"]["sizeBytes"] = 1; }, false},
        {"NOT_SIGNED, exception of another version", [](Json& w) { w["signatureException"]["version"] = "1.3.1"; },
         false},
        {"NOT_SIGNED, no evidence", [](Json& w) { w["signatureException"]["approvalEvidence"] = ""; }, false},
        {"NOT_SIGNED, evidence of 257 bytes",
         [](Json& w) { w["signatureException"]["approvalEvidence"] = std::string(257, 'e'); }, false},
        {"NOT_SIGNED without exception", [](Json& w) { w.erase("signatureException"); }, false},
        {"releaseContent a text", set("releaseContent", "catalog"), true},
        {"unknown member ignored", set("channel", "beta"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json windows = windows_release();
        c.edit(windows);
        const auto r = verify(answer(header_json(), claims_json(kNow, windows)));
        EXPECT_EQ(r.ok(), c.ok);
        if (!r) {
            EXPECT_EQ(r.error(), kInvalid);
        }
    }
}

TEST(SignedManifest, KeepsFieldsAsReceivedAndTheCatalogOnlyWhenValid) {
    Json windows = windows_release();
    windows["sha256"] = std::string(32, 'A') + std::string(32, 'b');
    windows["signatureException"]["sha256"] = std::string(64, 'a').substr(0, 32) + std::string(32, 'B');
    auto r = verify(answer(header_json(), claims_json(kNow, windows)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sha256, std::string(32, 'a') + std::string(32, 'b'));

    const std::string api = test_settings().hosts.apiHost;
    const std::string sha(64, 'd');
    const Json entry = {
        {"profile", "vennadel-release-content-v1"},
        {"contentId", "11111111-2222-4333-8444-555555555555"},
        {"revision", 3},
        {"locale", "en"},
        {"url",
         "https://" + api + "/v1/public/release-content/11111111-2222-4333-8444-555555555555/3/en/" + sha + ".json"},
        {"sha256", sha},
        {"sizeBytes", 100}};
    Json catalog = {
        {"profile", "vennadel-release-content-v1"}, {"defaultLocale", "en"}, {"documents", {{"en", entry}}}};
    windows = windows_release();
    windows["releaseContent"] = catalog;
    r = verify(answer(header_json(), claims_json(kNow, windows)));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->releaseContent);
    EXPECT_EQ(*r->releaseContent, catalog);

    catalog["title"] = "x";
    windows["releaseContent"] = catalog;
    r = verify(answer(header_json(), claims_json(kNow, windows)));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->releaseContent);
}

}  // namespace
}  // namespace qz::update
