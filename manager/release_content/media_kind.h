#pragma once
// The two kinds of release media, with their MIME types and size limits.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz::content {

enum class ReleaseMediaKind : uint8_t { Image = 1, Video = 2 };

inline constexpr uint64_t kMaxImageBytes = 10'485'760;  // 10 MiB
inline constexpr uint64_t kMaxVideoBytes = 52'428'800;  // 50 MiB

constexpr std::string_view media_mime_type(ReleaseMediaKind kind) {
    return kind == ReleaseMediaKind::Image ? "image/webp" : "video/mp4";
}

constexpr uint64_t media_size_limit(ReleaseMediaKind kind) {
    return kind == ReleaseMediaKind::Image ? kMaxImageBytes : kMaxVideoBytes;
}

// The kind a MIME type names, if any.
constexpr std::optional<ReleaseMediaKind> media_kind_of_mime(std::string_view mime) {
    if (mime == "image/webp") return ReleaseMediaKind::Image;
    if (mime == "video/mp4") return ReleaseMediaKind::Video;
    return std::nullopt;
}

}  // namespace qz::content
