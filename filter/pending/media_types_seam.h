/*
 * Builds, checks, compares and copies DirectShow video media types for four pixel formats, known
 * here by the codes 100, 101, 201 and 301. Parsing is the gate: is_offered_type compares parsed
 * values, and normalise_media_type needs a parsed result. Format blocks come from CoTaskMemAlloc,
 * so each built or copied type ends in free_media_type.
 */
#pragma once
// STAND-IN until the media-types module lands: only what the pin needs.
#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qz {

struct VideoTypeInfo {
    int32_t subtype = 0;
    VIDEOINFOHEADER vih{};
    // Computed from width, height and bit depth, not taken from the header's biSizeImage.
    uint64_t frameBytes = 0;
};

struct OfferedEntry {
    int32_t subtype;
    int32_t width;
    int32_t height;
    int64_t avgTimePerFrame;
};

struct OfferedTypes {
    std::vector<OfferedEntry> entries;
    OfferedEntry defaultFormat;
    uint32_t fpsNumerator;
    uint32_t fpsDenominator;
};

AM_MEDIA_TYPE make_video_media_type(int32_t code, int32_t width, int32_t height, int64_t avg_time_per_frame);
std::optional<VideoTypeInfo> parse_video_media_type(const AM_MEDIA_TYPE& mt);
void normalise_media_type(AM_MEDIA_TYPE& mt, const VideoTypeInfo& info);
bool is_offered_type(const std::vector<AM_MEDIA_TYPE>& offered, const AM_MEDIA_TYPE& mt);
HRESULT copy_media_type(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src);
void free_media_type(AM_MEDIA_TYPE& mt);
OfferedTypes build_offered_types(uint32_t index);

}  // namespace qz
