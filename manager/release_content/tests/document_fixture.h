/*
 * Builds one release-content document as JSON and derives from its serialised bytes the catalog
 * entry that the validator compares it with. binding_json() feeds both the document and
 * expected_binding(), so the two sides agree until a test edits one of them. validate_document()
 * ties the parts together: it dumps the JSON, makes the entry from those bytes and hands both to
 * the validator. A test edits the JSON before that call, because digest, size and URL all follow
 * from the bytes.
 */
#pragma once
// A valid release-content document with its catalog entry, binding and
// hosts, for tests that change one thing and look at the answer.
#include "manager/release_content/content_document.h"
#include "manager/release_content/sha256.h"

#include <string>

namespace qz::content::test {

// The braces fill ReleaseHosts in field order: API host, downloads host, website prefix. The two
// hosts differ in name and port, so a URL built on the wrong one cannot match by chance.
inline const manager::ReleaseHosts& test_hosts() {
    static const manager::ReleaseHosts hosts{"api.test.invalid:8443", "dl.test.invalid:9443",
                                             "https://www.qzlab.com.cn/"};
    return hosts;
}

inline constexpr char kContentId[] = "11111111-2222-4333-8444-555555555555";
inline constexpr char kImageId[] = "0a0a0a0a-0000-4000-8000-000000000001";
inline constexpr char kVideoId[] = "0b0b0b0b-0000-4000-8000-000000000002";
inline constexpr char kPosterId[] = "0c0c0c0c-0000-4000-8000-000000000003";

inline std::string hex_of(char c) { return std::string(64, c); }

inline Json media_json(const std::string& id, const std::string& kind, uint64_t size, uint64_t w, uint64_t h) {
    const bool image = kind == "image";
    // The digest repeats the id's second character, so each fixture resource has its own: kImageId
    // starts "0a" and gets 64 times 'a', the video 'b', the poster 'c'. The URL below carries the
    // same digest, so both must change together.
    const std::string sha = hex_of(id[1]);
    Json r = {{"id", id},
              {"productId", "rivu"},
              {"sha256", sha},
              {"revision", 1},
              {"kind", kind},
              {"sizeBytes", size},
              {"width", w},
              {"height", h},
              {"mimeType", image ? "image/webp" : "video/mp4"},
              {"url", "https://" + test_hosts().downloadsHost + "/assets/rivu/" + id + "/" + sha +
                          (image ? ".webp" : ".mp4")}};
    if (!image) {
        r["video"] = {{"codec", "h264"},          {"profile", "high"},        {"level", 40},
                      {"pixelFormat", "yuv420p"}, {"colorSpace", "sdr"},      {"audioCodec", nullptr},
                      {"durationMs", 12000},      {"frameRateNumerator", 30}, {"frameRateDenominator", 1}};
    }
    return r;
}

inline Json run(const std::string& text) { return Json{{"text", text}}; }
inline Json paragraph(const std::string& text) { return Json{{"type", "paragraph"}, {"content", {run(text)}}}; }

inline Json binding_json() {
    return {{"productId", "rivu"},   {"platform", "windows"}, {"architecture", "x64"},
            {"version", "1.3.0"},    {"buildRevision", 2},    {"fileId", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"},
            {"sha256", hex_of('e')}, {"sizeBytes", 12345678}};
}

// The image and video blocks refer to resources by id, so renaming or dropping a resource means
// changing its block too. Revision 3 and locale "zh-CN" are also the defaults of entry_for().
inline Json document_json() {
    return {{"schemaVersion", 1},
            {"profile", "vennadel-release-content-v1"},
            {"contentId", kContentId},
            {"revision", 3},
            {"locale", "zh-CN"},
            {"binding", binding_json()},
            {"resources",
             {media_json(kImageId, "image", 1000, 800, 600), media_json(kVideoId, "video", 2000, 1280, 720),
              media_json(kPosterId, "image", 500, 1280, 720)}},
            {"blocks",
             {{{"type", "heading"}, {"level", 2}, {"content", {run("新版本")}}},
              paragraph("Faster cameras."),
              {{"type", "image"}, {"resourceId", kImageId}, {"alt", "The camera list"}},
              {{"type", "video"},
               {"resourceId", kVideoId},
               {"posterId", kPosterId},
               {"title", "Tour"},
               {"summary", "A short tour."}}}}};
}

inline ContentEntry entry_for(const std::string& bytes, const std::string& locale = "zh-CN", uint64_t revision = 3) {
    ContentEntry e;
    e.profile = std::string(kContentProfile);
    e.contentId = kContentId;
    e.revision = revision;
    e.locale = locale;
    // Digest and size come from the bytes passed in, and the digest must be set before the URL,
    // which ends in it.
    e.sha256 = sha256_hex(bytes);
    e.sizeBytes = bytes.size();
    e.url = "https://" + test_hosts().apiHost + "/v1/public/release-content/" + e.contentId + "/" +
            std::to_string(revision) + "/" + locale + "/" + e.sha256 + ".json";
    return e;
}

// Dereferences the result unchecked, so binding_json() has to stay a binding that validates.
inline ReleaseBinding expected_binding() { return *validate_release_binding(binding_json()); }

// Validates `doc` as served: its bytes, an entry that matches them, the
// fixture's binding.
inline ContentResult<ContentDocument> validate_document(const Json& doc) {
    // Dumped once, so that the entry describes exactly the bytes being validated. The entry keeps
    // its default locale and revision, so a test that changes either in `doc` makes the two
    // disagree.
    const std::string bytes = doc.dump();
    return validate_release_content_document(bytes, entry_for(bytes), expected_binding(), test_hosts());
}

}  // namespace qz::content::test
