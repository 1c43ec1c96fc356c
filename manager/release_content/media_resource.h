#pragma once
// One media resource of a release-content document: a WebP picture or an
// H.264 MP4 video on the downloads host, with its exact size and SHA-256.
#include "manager/release_content/content_error.h"
#include "manager/release_content/json_rules.h"
#include "manager/release_content/media_kind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::content {

struct VideoProfile {
    std::string profile;  // "baseline", "main" or "high"
    uint64_t level = 0;
    bool hasAudio = false;  // "audioCodec": "aac"
    uint64_t durationMs = 0;
    uint64_t frameRateNumerator = 0;
    uint64_t frameRateDenominator = 0;
};

struct MediaResource {
    std::string id;
    std::string productId;
    std::string sha256;
    ReleaseMediaKind kind = ReleaseMediaKind::Image;
    uint64_t sizeBytes = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    std::string mimeType;
    std::string url;
    std::optional<VideoProfile> video;  // videos only
};

// One element of a document's "resources"; media URLs name `downloads_host`.
ContentResult<MediaResource> validate_release_media(const Json& value, std::string_view downloads_host);

}  // namespace qz::content
