/*
 * Checks one JSON media entry against fixed rules and copies it, member by member, into a
 * MediaResource. Checking stops at the first broken rule, and the caller gets only the Format
 * code, not which member failed. The kind is settled early because the size, side, MIME, URL and
 * `video` rules depend on it. A video's nested object goes through validate_video, whose result is
 * moved into the resource.
 */
#include "manager/release_content/media_resource.h"

#include <algorithm>
#include <array>

namespace qz::content {

namespace {

constexpr ContentError kFormat = ContentError::Format;
// Levels are ten times their usual number, so 41 is level 4.1. The list is needed beside the range
// 1 to 41 because that range has gaps: 14 lies inside it but is no level.
constexpr std::array<uint64_t, 12> kH264Levels = {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41};

// A null from text_member counts as no match, so callers need no check of their own.
bool text_is(const Json& object, std::string_view key, std::string_view expected) {
    const std::string* t = text_member(object, key);
    return t && *t == expected;
}

ContentResult<VideoProfile> validate_video(const Json& v) {
    if (!check_allowed_keys(v, {"codec", "profile", "level", "pixelFormat", "colorSpace", "audioCodec", "durationMs",
                                "frameRateNumerator", "frameRateDenominator"}))
        return kFormat;
    VideoProfile p;
    if (!text_is(v, "codec", "h264")) return kFormat;
    const std::string* profile = text_member(v, "profile");
    if (!profile || (*profile != "baseline" && *profile != "main" && *profile != "high")) return kFormat;
    p.profile = *profile;
    const auto level = bounded_integer(v["level"], 1, 41);
    if (!level || std::find(kH264Levels.begin(), kH264Levels.end(), *level) == kH264Levels.end()) return kFormat;
    p.level = *level;
    if (!text_is(v, "pixelFormat", "yuv420p") || !text_is(v, "colorSpace", "sdr")) return kFormat;
    const Json& audio = v["audioCodec"];
    // JSON null means a silent video; a value other than null must be the text "aac".
    if (!audio.is_null() && !text_is(v, "audioCodec", "aac")) return kFormat;
    p.hasAudio = !audio.is_null();
    const auto duration = bounded_integer(v["durationMs"], 1, 90'000);
    const auto num = bounded_integer(v["frameRateNumerator"], 1, 1'000'000);
    const auto den = bounded_integer(v["frameRateDenominator"], 1, 1'000'000);
    // Caps the rate at 30 frames a second without dividing: 30000/1001 passes because 30000 <=
    // 30030, while 31/1 fails. The product is at most 30,000,000, so it cannot overflow.
    if (!duration || !num || !den || *num > 30 * *den) return kFormat;
    p.durationMs = *duration;
    p.frameRateNumerator = *num;
    p.frameRateDenominator = *den;
    return p;
}

}  // namespace

ContentResult<MediaResource> validate_release_media(const Json& value, std::string_view downloads_host) {
    if (!check_allowed_keys(
            value, {"id", "productId", "sha256", "revision", "kind", "sizeBytes", "width", "height", "mimeType", "url"},
            {"video"}))
        return kFormat;
    MediaResource r;
    const std::string* id = text_member(value, "id");
    if (!id || !is_lowercase_uuid(*id)) return kFormat;
    r.id = *id;
    const std::string* product = text_member(value, "productId");
    if (!product || !is_identifier(*product, 120)) return kFormat;
    r.productId = *product;
    const std::string* sha = text_member(value, "sha256");
    if (!sha || !is_lowercase_sha256(*sha)) return kFormat;
    r.sha256 = *sha;
    // An empty optional also compares unequal to 1, so a refused number ends here too.
    if (bounded_integer(value["revision"], 1, 1) != 1u) return kFormat;
    const std::string* kind = text_member(value, "kind");
    if (!kind || (*kind != "image" && *kind != "video")) return kFormat;
    r.kind = *kind == "image" ? ReleaseMediaKind::Image : ReleaseMediaKind::Video;
    const bool image = r.kind == ReleaseMediaKind::Image;
    const auto size = bounded_integer(value["sizeBytes"], 1, media_size_limit(r.kind));
    if (!size) return kFormat;
    r.sizeBytes = *size;
    const uint64_t side = image ? 4096 : 1920;
    const auto width = bounded_integer(value["width"], 1, side);
    if (!width) return kFormat;
    const auto height = bounded_integer(value["height"], 1, side);
    if (!height) return kFormat;
    r.width = *width;
    r.height = *height;
    // The side limit alone is not enough. A 4096x4096 image has 16,777,216 pixels and is refused,
    // while 4000x4000 just passes. For video the shorter side counts, so 1920x1080 and 1080x1920
    // both pass but 1200x1200 does not.
    if (image ? r.width * r.height > 16'000'000 : std::min(r.width, r.height) > 1080) return kFormat;
    if (!text_is(value, "mimeType", media_mime_type(r.kind))) return kFormat;
    r.mimeType = std::string(media_mime_type(r.kind));
    // Rebuilt from members already checked above; the given URL must equal it byte for byte, so an
    // added port or query is refused.
    const std::string url = "https://" + std::string(downloads_host) + "/assets/" + r.productId + "/" + r.id + "/" +
                            r.sha256 + (image ? ".webp" : ".mp4");
    if (!text_is(value, "url", url)) return kFormat;
    r.url = url;
    const Json* video = member(value, "video");
    if (image) {
        if (video) return kFormat;
    } else {
        if (!video) return kFormat;
        auto profile = validate_video(*video);
        if (!profile) return profile.error();
        r.video = std::move(*profile);
    }
    return r;
}

}  // namespace qz::content
