// Catalogs, entries, bindings, media records and documents: each rule of
// the closed format and the code of each refusal; the Range header.
#include "manager/release_content/content_catalog.h"
#include "manager/release_content/content_document.h"
#include "manager/release_content/range_header.h"
#include "manager/release_content/tests/document_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz::content {
namespace {

using namespace test;

const std::string& api() { return test_hosts().apiHost; }

// The URL is put together from the entry's own id, revision, locale and digest, so pass a
// different revision or digest as an argument. A case that edits one of these members afterwards
// leaves the old value in the URL, and the two then disagree.
Json entry_json(const std::string& locale, uint64_t revision = 3, const std::string& sha = hex_of('d')) {
    ContentEntry e;
    e.profile = std::string(kContentProfile);
    e.contentId = kContentId;
    e.revision = revision;
    e.locale = locale;
    e.sha256 = sha;
    e.sizeBytes = 2048;
    e.url = "https://" + api() + "/v1/public/release-content/" + e.contentId + "/" + std::to_string(revision) + "/" +
            locale + "/" + sha + ".json";
    return entry_to_json(e);
}

// Both entries take the default revision 3, because a catalog holds a single revision for all its
// locales; the case with two revisions breaks just that.
Json catalog_json() {
    return {{"profile", "vennadel-release-content-v1"},
            {"defaultLocale", "zh-CN"},
            {"documents", {{"zh-CN", entry_json("zh-CN")}, {"en", entry_json("en")}}}};
}

using Edit = std::function<void(Json&)>;

TEST(ContentCatalog, Rules) {
    struct Case {
        const char* name;
        Edit edit;
        bool ok;
    };
    // The default locale must be among the documents: removing zh-CN fails until the default moves
    // to en as well. The key of a document has to equal the locale inside its entry, so a
    // well-formed zh-CN entry under "en" is refused. Members outside the format are refused at
    // both levels, in the catalog and in an entry.
    const Case cases[] = {
        {"valid", [](Json&) {}, true},
        {"only en, default zh-CN", [](Json& c) { c["documents"].erase("zh-CN"); }, false},
        {"only en, default en",
         [](Json& c) {
             c["documents"].erase("zh-CN");
             c["defaultLocale"] = "en";
         },
         true},
        {"two revisions", [](Json& c) { c["documents"]["en"] = entry_json("en", 4); }, false},
        {"extra member", [](Json& c) { c["title"] = "x"; }, false},
        {"extra member in an entry", [](Json& c) { c["documents"]["en"]["title"] = "x"; }, false},
        {"entry under another locale", [](Json& c) { c["documents"]["en"] = entry_json("zh-CN"); }, false},
        {"unknown locale", [](Json& c) { c["documents"]["fr"] = entry_json("en"); }, false},
        {"wrong profile", [](Json& c) { c["profile"] = "vennadel-release-content-v2"; }, false},
        {"documents not object", [](Json& c) { c["documents"] = Json::array(); }, false},
        {"not an object", [](Json& c) { c = "catalog"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so an edit does not reach the next one.
        Json catalog = catalog_json();
        c.edit(catalog);
        const auto parsed = parse_release_content_catalog(catalog, api());
        EXPECT_EQ(parsed.ok(), c.ok);
        if (!parsed) {
            EXPECT_EQ(parsed.error(), ContentError::Format);
        }
    }
    const auto parsed = parse_release_content_catalog(catalog_json(), api());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->documents.size(), 2u);
    // zh-CN was written first, yet en comes first here: the documents are kept in the order of
    // their locale names.
    EXPECT_EQ(parsed->documents.begin()->first, "en");
}

TEST(ContentEntry, Rules) {
    struct Case {
        const char* name;
        Edit edit;
        bool ok;
    };
    // Identifiers and digests are lower-case hex. A size runs from 1 to 65,536 bytes (64 KiB), and
    // 10.0 is taken as the whole number 10 while 10.5 is refused. A revision starts at 1 and must
    // stay below 2^31.
    const Case cases[] = {
        {"upper-case contentId", [](Json& e) { e["contentId"] = "11111111-2222-4333-8444-55555555555A"; }, false},
        {"upper-case sha256", [](Json& e) { e["sha256"] = hex_of('D'); }, false},
        {"revision 0", [](Json& e) { e["revision"] = 0; }, false},
        {"revision 2^31", [](Json& e) { e["revision"] = 2147483648ull; }, false},
        {"url of another host",
         [](Json& e) {
             std::string url = e["url"].get<std::string>();
             e["url"] = url.replace(8, api().size(), "api.other.invalid");
         },
         false},
        {"sizeBytes 0", [](Json& e) { e["sizeBytes"] = 0; }, false},
        {"sizeBytes 65537", [](Json& e) { e["sizeBytes"] = 65537; }, false},
        {"sizeBytes 65536", [](Json& e) { e["sizeBytes"] = 65536; }, true},
        {"sizeBytes 10.0", [](Json& e) { e["sizeBytes"] = 10.0; }, true},
        {"sizeBytes 10.5", [](Json& e) { e["sizeBytes"] = 10.5; }, false},
        {"sizeBytes -1", [](Json& e) { e["sizeBytes"] = -1; }, false},
        {"missing url", [](Json& e) { e.erase("url"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json entry = entry_json("en");
        c.edit(entry);
        EXPECT_EQ(parse_release_content_entry(entry, api()).ok(), c.ok);
    }
    // A revision written 3.0 is accepted and forms its URL with 3.
    Json entry = entry_json("en");
    entry["revision"] = 3.0;
    const auto parsed = parse_release_content_entry(entry, api());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->revision, 3u);
    // The slashes around the 3 matter: a URL formed from the number as written would hold "/3.0/"
    // and not match.
    EXPECT_NE(parsed->url.find("/3/en/"), std::string::npos);
}

TEST(ReleaseBinding, Rules) {
    struct Case {
        const char* name;
        Edit edit;
        bool ok;
    };
    // A version is exactly three numbers, with leading zeros allowed, then an optional "-" part
    // and an optional "+" part, neither of them empty. The long version counts 6 bytes for
    // "1.2.3-" and 75 letters, 81 in all, which is too long. A platform may not begin with a
    // digit, an architecture may. A missing buildRevision is fine, but null is not the same as
    // missing. Whole numbers end at 2^53 - 1, the last one before a double starts to skip values.
    const Case cases[] = {
        {"version 1.2.3-rc.1+build.5", [](Json& b) { b["version"] = "1.2.3-rc.1+build.5"; }, true},
        {"version 01.002.3", [](Json& b) { b["version"] = "01.002.3"; }, true},
        {"version 1.2", [](Json& b) { b["version"] = "1.2"; }, false},
        {"version 1.2.3-", [](Json& b) { b["version"] = "1.2.3-"; }, false},
        {"version 1.2.3+", [](Json& b) { b["version"] = "1.2.3+"; }, false},
        {"version 1.2.3.4", [](Json& b) { b["version"] = "1.2.3.4"; }, false},
        {"version 1.2.3+b-x", [](Json& b) { b["version"] = "1.2.3+b-x"; }, true},
        {"version 1.2.3-a_b", [](Json& b) { b["version"] = "1.2.3-a_b"; }, false},
        {"version of 81 bytes", [](Json& b) { b["version"] = "1.2.3-" + std::string(75, 'a'); }, false},
        {"platform 9x", [](Json& b) { b["platform"] = "9x"; }, false},
        {"architecture 9x", [](Json& b) { b["architecture"] = "9x"; }, true},
        {"architecture -x", [](Json& b) { b["architecture"] = "-x"; }, false},
        {"productId upper case", [](Json& b) { b["productId"] = "Rivu"; }, false},
        {"no buildRevision", [](Json& b) { b.erase("buildRevision"); }, true},
        {"buildRevision null", [](Json& b) { b["buildRevision"] = nullptr; }, false},
        {"buildRevision 2^53", [](Json& b) { b["buildRevision"] = 9007199254740992ull; }, false},
        {"sizeBytes 2^53-1", [](Json& b) { b["sizeBytes"] = 9007199254740991ull; }, true},
        {"extra member", [](Json& b) { b["channel"] = "beta"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json binding = binding_json();
        c.edit(binding);
        EXPECT_EQ(validate_release_binding(binding).ok(), c.ok);
    }
    // Equality includes whether buildRevision is present.
    Json without = binding_json();
    without.erase("buildRevision");
    // Reading the result without a check relies on the table above, where a binding without
    // buildRevision passes.
    EXPECT_FALSE(*validate_release_binding(without) == expected_binding());
    EXPECT_TRUE(*validate_release_binding(binding_json()) == expected_binding());
}

TEST(MediaResource, Rules) {
    struct Case {
        const char* name;
        Json resource;
        bool ok;
    };
    // The frame rate is a fraction of two whole numbers, so 30000/1001, about 29.97 frames a
    // second, is given exactly. Both members are overwritten in the fixture's `video` object; the
    // rest of it stays valid.
    auto video = [](uint64_t w, uint64_t h, uint64_t num, uint64_t den) {
        Json v = media_json(kVideoId, "video", 2000, w, h);
        v["video"]["frameRateNumerator"] = num;
        v["video"]["frameRateDenominator"] = den;
        return v;
    };
    // Takes the resource by value, so the shared `image` is unchanged for the cases that follow.
    auto edited = [](Json r, const Edit& edit) {
        edit(r);
        return r;
    };
    const Json image = media_json(kImageId, "image", 1000, 800, 600);
    // The video bounds turn with the picture: 1920x1080 and 1080x1920 both pass, 1920x1200 does
    // not. An image of 4000x4000, 16,000,000 pixels, passes and one of 4096x4096 does not. The
    // byte limits are inclusive: 10 MiB is 10 x 1,048,576 = 10,485,760, and one byte more fails.
    // The `video` member must be there for a video and absent for an image. audioCodec has to be
    // present even though its value may vary.
    const Case cases[] = {
        {"video 1920x1080 at 30000/1001", video(1920, 1080, 30000, 1001), true},
        {"video at 60/1", video(1920, 1080, 60, 1), false},
        {"video 1920x1200", video(1920, 1200, 30, 1), false},
        {"video 1080x1920", video(1080, 1920, 30, 1), true},
        {"image 4096x4096", media_json(kImageId, "image", 1000, 4096, 4096), false},
        {"image 4000x4000", media_json(kImageId, "image", 1000, 4000, 4000), true},
        {"image of 10 MiB", media_json(kImageId, "image", 10485760, 800, 600), true},
        {"image over 10 MiB", media_json(kImageId, "image", 10485761, 800, 600), false},
        {"video of 50 MiB", media_json(kVideoId, "video", 52428800, 1280, 720), true},
        {"image with a video member", edited(image, [](Json& r) { r["video"] = Json::object(); }), false},
        {"video without its video member", edited(video(1280, 720, 30, 1), [](Json& r) { r.erase("video"); }), false},
        {"wrong MIME type", edited(image, [](Json& r) { r["mimeType"] = "image/png"; }), false},
        {"url of the API host",
         edited(image,
                [](Json& r) {
                    // Names the API host, while the validator below is given the downloads host,
                    // the one that media has to come from.
                    r["url"] =
                        "https://" + api() + "/assets/rivu/" + std::string(kImageId) + "/" + hex_of('a') + ".webp";
                }),
         false},
        {"revision 2", edited(image, [](Json& r) { r["revision"] = 2; }), false},
        {"level 25", edited(video(1280, 720, 30, 1), [](Json& r) { r["video"]["level"] = 25; }), false},
        {"level 41", edited(video(1280, 720, 30, 1), [](Json& r) { r["video"]["level"] = 41; }), true},
        {"level 42", edited(video(1280, 720, 30, 1), [](Json& r) { r["video"]["level"] = 42; }), false},
        {"audio aac", edited(video(1280, 720, 30, 1), [](Json& r) { r["video"]["audioCodec"] = "aac"; }), true},
        {"audio opus", edited(video(1280, 720, 30, 1), [](Json& r) { r["video"]["audioCodec"] = "opus"; }), false},
        {"audio missing", edited(video(1280, 720, 30, 1), [](Json& r) { r["video"].erase("audioCodec"); }), false},
        {"codec hevc", edited(video(1280, 720, 30, 1), [](Json& r) { r["video"]["codec"] = "hevc"; }), false},
        {"duration 90001", edited(video(1280, 720, 30, 1), [](Json& r) { r["video"]["durationMs"] = 90001; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_release_media(c.resource, test_hosts().downloadsHost).ok(), c.ok);
    }
}

TEST(ContentDocument, IntegrityComesBeforeFormat) {
    const std::string bytes = document_json().dump();
    // The entry describes exactly these bytes, so the first check passes and the refusals below
    // come from what each step changes.
    const ContentEntry entry = entry_for(bytes);
    const auto& hosts = test_hosts();
    ASSERT_TRUE(validate_release_content_document(bytes, entry, expected_binding(), hosts));

    // Length and digest: CONTENT_INTEGRITY.
    std::string changed = bytes;
    // One byte is swapped for a different one and the length stays the same, so the digest is what
    // has to catch it. The choice between space and tab makes sure that the byte really changes.
    changed[10] = changed[10] == ' ' ? '\t' : ' ';
    EXPECT_EQ(validate_release_content_document(changed, entry, expected_binding(), hosts).error(),
              ContentError::Integrity);
    EXPECT_EQ(validate_release_content_document(bytes + " ", entry, expected_binding(), hosts).error(),
              ContentError::Integrity);
    // Padded with spaces, which JSON allows at the end, to one byte over the 65,536 limit. The
    // entry is made for the padded bytes, so length and digest agree with it and the size alone
    // refuses them. The subtraction needs a fixture document of at most 65,537 bytes; with a
    // longer one the unsigned count would wrap.
    std::string big = bytes + std::string(65537 - bytes.size(), ' ');
    ContentEntry big_entry = entry_for(big);
    big_entry.sizeBytes = 65537;
    // Integrity is expected although the entry states a size that its own rules refuse, and a bad
    // entry answers Format further down.
    EXPECT_EQ(validate_release_content_document(big, big_entry, expected_binding(), hosts).error(),
              ContentError::Integrity);
    // Correct bytes that begin with a byte order mark: CONTENT_FORMAT.
    const std::string bom = "\xEF\xBB\xBF" + bytes;
    EXPECT_EQ(validate_release_content_document(bom, entry_for(bom), expected_binding(), hosts).error(),
              ContentError::Format);
    // An entry that no longer passes its own rules keeps its code.
    ContentEntry bad = entry;
    // The bytes still match their length and digest, so the code can come only from the entry.
    bad.url += "x";
    EXPECT_EQ(validate_release_content_document(bytes, bad, expected_binding(), hosts).error(), ContentError::Format);
}

TEST(ContentDocument, Rules) {
    struct Case {
        const char* name;
        Edit edit;
        bool ok;
    };
    // The last group of the id is eleven zeros and the digit, twelve characters, so `i` has to be
    // a single digit; 10 would make the id malformed. Each image is as large as one may be, 10
    // MiB.
    const auto image = [](int i) {
        std::string id = "0e0e0e0e-0000-4000-8000-00000000000" + std::to_string(i);
        return media_json(id, "image", 10485760, 800, 600);
    };
    const auto picture = [](const Json& r) { return Json{{"type", "image"}, {"resourceId", r["id"]}, {"alt", "a"}}; };
    // Eight images of 10 MiB and a video of `video_bytes`, every one used.
    const auto many = [=](uint64_t video_bytes) {
        // Captures by copy, since the edit it returns is run after many() has ended and its
        // parameter is gone.
        return [=](Json& d) {
            d["resources"] = Json::array();
            d["blocks"] = Json::array();
            for (int i = 1; i <= 8; ++i) {
                d["resources"].push_back(image(i));
                // The eighth image gets no block of its own because the video uses it as its
                // poster. That leaves 7 pictures + 1 poster = 8 picture references, which is the
                // limit, and no resource unused.
                if (i < 8) d["blocks"].push_back(picture(image(i)));
            }
            d["resources"].push_back(media_json(kVideoId, "video", video_bytes, 1280, 720));
            d["blocks"].push_back({{"type", "video"},
                                   {"resourceId", kVideoId},
                                   {"posterId", image(8)["id"]},
                                   {"title", "t"},
                                   {"summary", "s"}});
        };
    };
    // Eight images make 80 MiB. A video of 20,971,520 bytes adds 20 MiB and reaches exactly 100
    // MiB, which passes; one of 50 MiB, allowed by itself, brings the sum to 130 MiB and fails.
    // The "other" cases put in values that are well formed but differ from the entry or the
    // expected binding, which the document has to repeat.
    const Case cases[] = {
        {"valid", [](Json&) {}, true},
        {"100 MiB of resources", many(20971520), true},
        {"over 100 MiB of resources", many(52428800), false},
        {"ten resources",
         [&](Json& d) {
             // The small video keeps the total near 90 MiB, so size does not refuse this case.
             // Eight images, the video and the ninth image make ten resources, and the added block
             // also makes a ninth picture reference.
             many(1000)(d);
             d["resources"].push_back(image(9));
             d["blocks"].push_back(picture(image(9)));
         },
         false},
        {"duplicate resource ids", [](Json& d) { d["resources"].push_back(d["resources"][0]); }, false},
        {"schemaVersion 1.0", [](Json& d) { d["schemaVersion"] = 1.0; }, true},
        {"schemaVersion 2", [](Json& d) { d["schemaVersion"] = 2; }, false},
        {"other contentId", [](Json& d) { d["contentId"] = "11111111-2222-4333-8444-555555555556"; }, false},
        {"other revision", [](Json& d) { d["revision"] = 4; }, false},
        {"other locale", [](Json& d) { d["locale"] = "en"; }, false},
        {"other binding", [](Json& d) { d["binding"]["buildRevision"] = 3; }, false},
        {"extra member", [](Json& d) { d["title"] = "x"; }, false},
        {"no blocks", [](Json& d) { d["blocks"] = Json::array(); }, false},
        {"resources not an array", [](Json& d) { d["resources"] = Json::object(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json doc = document_json();
        c.edit(doc);
        const auto r = validate_document(doc);
        EXPECT_EQ(r.ok(), c.ok);
        if (!r) {
            // A document that disagrees with its entry or binding answers Format as well;
            // Integrity is kept for bytes that do not match.
            EXPECT_EQ(r.error(), ContentError::Format);
        }
    }
}

TEST(ContentDocument, KeepsResourcesById) {
    const auto doc = validate_document(document_json());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->resources.size(), 3u);
    // Refers into `doc`, so it is valid as long as the result lives.
    const MediaResource& video = doc->resources.at(kVideoId);
    EXPECT_EQ(video.kind, ReleaseMediaKind::Video);
    EXPECT_EQ(video.mimeType, "video/mp4");
    // Checked with ASSERT because the next line reads through it; an image would have no such
    // part.
    ASSERT_TRUE(video.video);
    EXPECT_EQ(video.video->profile, "high");
}

TEST(RangeHeader, OnAHundredBytes) {
    using K = ByteRange::Kind;
    struct Case {
        std::optional<std::string_view> header;
        uint64_t size;
        ByteRange expected;
    };
    // Ends are inclusive and cut to the size: 90-200 of 100 bytes gives 90 to 99. "-10" means the
    // last ten, 100 - 10 = 90 to 99, and "-200" starts at 0. A well-formed range that selects
    // nothing, such as 100-, 5-4 or -0, is unsatisfiable, while bad syntax, several ranges or
    // another unit is invalid. 18446744073709551616 is 2^64, one more than 64 bits hold, and
    // counts as invalid. No header means the whole content, except at size 0, where there is no
    // byte to give.
    const Case cases[] = {
        {"bytes=0-", 100, {K::Range, 0, 99}},
        {"bytes=90-200", 100, {K::Range, 90, 99}},
        {"bytes=-10", 100, {K::Range, 90, 99}},
        {"bytes=-200", 100, {K::Range, 0, 99}},
        {"bytes=5-5", 100, {K::Range, 5, 5}},
        {"bytes=100-", 100, {K::Unsatisfiable}},
        {"bytes=5-4", 100, {K::Unsatisfiable}},
        {"bytes=-0", 100, {K::Unsatisfiable}},
        {"items=0-1", 100, {K::Invalid}},
        {"bytes=+1-2", 100, {K::Invalid}},
        {"bytes=0-1,5-6", 100, {K::Invalid}},
        {"bytes=", 100, {K::Invalid}},
        {"bytes=-", 100, {K::Invalid}},
        {"bytes=1", 100, {K::Invalid}},
        {"Bytes=0-", 100, {K::Invalid}},
        {"bytes= 0-1", 100, {K::Invalid}},
        {"bytes=18446744073709551616-", 100, {K::Invalid}},
        {std::nullopt, 100, {K::Whole, 0, 99}},
        {std::nullopt, 0, {K::Unsatisfiable}},
        {"bytes=0-", 0, {K::Unsatisfiable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header ? std::string(*c.header) : "(none)");
        EXPECT_EQ(parse_range_header(c.header, c.size), c.expected);
    }
}

}  // namespace
}  // namespace qz::content
