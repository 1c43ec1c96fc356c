#pragma once
// Video formats of the camera pin: the one table of formats, building a
// video type from (format, size, frame interval) and checking a type that an
// application offers. Pure logic; the AM_MEDIA_TYPE side is in
// media_type_win.h.
#include "filter/media/media_type_layout.h"
#include "channel/channel_codes.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qz {

// The filter's numbering of video formats. Other codes are reserved
// (200 I420, 202 YV12, 203 Y800, 204 P010, 300 YVYU, 302 UYVY, 303 HDYC,
// 400 MJPG, 401 H264) and are neither offered nor accepted.
enum class SubtypeCode : int32_t {
    ARGB32 = 100,
    RGB32 = 101,
    NV12 = 201,
    YUY2 = 301,
};

inline constexpr int64_t kMaxAvgTimePerFrame = 1'000'000'000;  // 100 ns units
inline constexpr uint32_t kBiRgb = 0;
// biCompression code values of the formats.
inline constexpr uint32_t kCompressionArgb32 = fourcc('A', 'R', 'G', 'B');  // 0x42475241
inline constexpr uint32_t kCompressionRgb32 = fourcc('R', 'G', 'B', '4');   // 0x34424752
inline constexpr uint32_t kCompressionNv12 = fourcc('N', 'V', '1', '2');
inline constexpr uint32_t kCompressionYuy2 = fourcc('Y', 'U', 'Y', '2');

// Everything the system says about one offered format. Every mapping
// between SubtypeCode, DirectShow subtype, ChannelFormat and frame size is
// read from kVideoFormats.
struct VideoFormat {
    SubtypeCode code;
    const wchar_t* name;    // as the capture tool spells it
    Guid subtype;           // DirectShow subtype
    uint16_t bits;          // per pixel: frame bytes = w × h × bits / 8
    uint32_t compression;   // the format's biCompression code value
    bool rgb;               // built with BI_RGB, which it also accepts
    uint16_t planes;        // biPlanes 1 is always accepted, this too
    bool evenWidth;         // the layout needs an even width
    bool evenHeight;        // and an even height
    ChannelFormat channel;  // the relay / channel header format
};

// RGB32 before ARGB32: the channel format RGB32 reads as RGB32.
inline constexpr VideoFormat kVideoFormats[] = {
    {SubtypeCode::RGB32, L"RGB32", kSubtypeRgb32, 32, kCompressionRgb32, true, 1, false, false, ChannelFormat::RGB32},
    {SubtypeCode::ARGB32, L"ARGB32", kSubtypeArgb32, 32, kCompressionArgb32, true, 1, false, false,
     ChannelFormat::RGB32},
    {SubtypeCode::NV12, L"NV12", kSubtypeNv12, 12, kCompressionNv12, false, 2, true, true, ChannelFormat::NV12},
    {SubtypeCode::YUY2, L"YUY2", kSubtypeYuy2, 16, kCompressionYuy2, false, 1, true, false, ChannelFormat::YUY2},
};

// The row of a code; nullptr for a code that is not offered.
constexpr const VideoFormat* video_format(SubtypeCode code) {
    for (const VideoFormat& f : kVideoFormats)
        if (f.code == code) return &f;
    return nullptr;
}
// The row of a subtype GUID, if it is one of the four.
constexpr const VideoFormat* video_format(const Guid& subtype) {
    for (const VideoFormat& f : kVideoFormats)
        if (f.subtype == subtype) return &f;
    return nullptr;
}
// The first row that a channel format carries.
constexpr const VideoFormat* video_format(ChannelFormat format) {
    for (const VideoFormat& f : kVideoFormats)
        if (f.channel == format) return &f;
    return nullptr;
}

// The row named `name` ("RGB32", "ARGB32", "NV12", "YUY2"), or nullptr.
const VideoFormat* video_format_named(std::wstring_view name);

// Bits per pixel: 32, 32, 12, 16; 0 for a code that is not offered.
constexpr uint32_t subtype_bits(SubtypeCode code) {
    const VideoFormat* f = video_format(code);
    return f ? f->bits : 0;
}
// The DirectShow subtype GUID; nullptr for a code that is not offered.
constexpr const Guid* subtype_guid(SubtypeCode code) {
    const VideoFormat* f = video_format(code);
    return f ? &f->subtype : nullptr;
}
// The code of a subtype GUID, if it is one of the four.
std::optional<SubtypeCode> subtype_from_guid(const Guid& subtype);
// The relay ChannelFormat: RGB32 for RGB32, ARGB32 and every code that is
// not offered, NV12, YUY2.
constexpr ChannelFormat channel_format_of(SubtypeCode code) {
    const VideoFormat* f = video_format(code);
    return f ? f->channel : ChannelFormat::RGB32;
}

// The format's layout holds w × h (NV12 even sizes, YUY2 an even width).
constexpr bool format_holds(const VideoFormat& f, int64_t width, int64_t height) {
    return width > 0 && height > 0 && !(f.evenWidth && width % 2) && !(f.evenHeight && height % 2);
}

// w × h × bits / 8 in 64 bits; 0 for an unknown code or a non-positive size.
uint64_t frame_bytes(SubtypeCode code, int64_t width, int64_t height);
// The same for a channel format (RGB32 w × h × 4, NV12 w × h × 3 / 2,
// YUY2 w × h × 2); 0 for another code.
uint64_t frame_bytes(ChannelFormat format, uint32_t width, uint32_t height);

// fpsDenominator × 10 000 000 / max(fpsNumerator, 1), 100 ns units
// (60/1 → 166 666, 30/1 → 333 333).
int64_t frame_interval(uint32_t fps_numerator, uint32_t fps_denominator);

// What a checked video type is reduced to.
struct VideoTypeInfo {
    SubtypeCode subtype;
    VideoInfoHeader vih;  // copy of the type's VIDEOINFOHEADER
    uint64_t frameBytes;
};

// The VIDEOINFOHEADER and sample size of the type make_video_media_type
// builds: rcSource = rcTarget = (0, 0, w, h), dwBitRate = (frameBytes ×
// 10^7 / avg) × 8 computed in 64 bits (saturated to the 32-bit field),
// biHeight positive, biSizeImage = frameBytes. None when the code is not
// offered, w or h ≤ 0, avg outside 1..10^9 or w × h above 0x3FFFFFFF8 / bits.
std::optional<VideoTypeInfo> make_video_type_info(SubtypeCode code, int32_t width, int32_t height,
                                                  int64_t avg_time_per_frame);

// The AM_MEDIA_TYPE fields of a built type, format block `block` (88 bytes).
MediaTypeFields video_media_type_fields(const VideoTypeInfo& info, const VideoInfoHeader& block);

// Accepts or refuses a requested type (major type and format type, format
// block 88..4096 bytes, no temporal compression, no pUnk; one of the four
// subtypes; biSize 40, positive size (top-down refused), rate 1..10^9;
// bit count, planes (NV12 also 2), compression (0 also for RGB), parity
// (NV12 even w and h, YUY2 even w), frame bytes 1..0x7FFFFFFF, biSizeImage
// and lSampleSize 0 or frame bytes, rectangles all zero or the full frame).
// Reads only the first 88 bytes of the format block.
std::optional<VideoTypeInfo> parse_video_media_type(const MediaTypeFields& type);

// Same subtype, biWidth and biHeight, AvgTimePerFrame within 1.
bool same_offered_format(const VideoTypeInfo& offered, const VideoTypeInfo& wanted);

// The stored copy of an accepted type: biPlanes 1, biSizeImage frameBytes,
// biCompression 0 for RGB32 and ARGB32 (lSampleSize := frameBytes and
// bFixedSizeSamples := TRUE are set on the media type itself).
void normalise_video_info(VideoInfoHeader& vih, const VideoTypeInfo& info);

}  // namespace qz
