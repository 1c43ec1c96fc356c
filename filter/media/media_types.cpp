/*
 * Turns a format, size and frame interval into a complete video header, and checks a header
 * supplied by a caller against the same table. Both directions look up the format's row in
 * kVideoFormats and end in a VideoTypeInfo, which pairs a header copy with the frame size in
 * bytes. Each bounds the pixel count before it computes that size. No state is kept between calls,
 * so the results depend on the arguments and the constant table alone.
 */
#include "filter/media/media_types.h"

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

// Dividing by 8 gives 0x7FFFFFFF, so this bound keeps w × h × bits / 8 within kMaxFrameBytes. At
// 32 bits it allows 536870911 pixels, which is 2147483644 bytes.
constexpr uint64_t kPixelLimitNumerator = 0x3FFFFFFF8ull;  // w × h ≤ this / bits
constexpr uint64_t kMaxFrameBytes = 0x7FFFFFFF;
constexpr uint32_t kMinFormatBytes = sizeof(VideoInfoHeader);
constexpr uint32_t kMaxFormatBytes = 4096;

// biCompression a built type carries.
uint32_t built_compression(const VideoFormat& f) { return f.rgb ? kBiRgb : f.compression; }

// All zero stands for an unspecified rectangle. Anything between that and the full frame, such as
// a crop, fails.
bool rect_is_zero_or_full(const Rect32& r, int32_t w, int32_t h) {
    const bool zero = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
    const bool full = r.left == 0 && r.top == 0 && r.right == w && r.bottom == h;
    return zero || full;
}

}  // namespace

// The comparison is exact, including case: "nv12" finds no row.
const VideoFormat* video_format_named(std::wstring_view name) {
    for (const VideoFormat& f : kVideoFormats)
        if (name == f.name) return &f;
    return nullptr;
}

std::optional<SubtypeCode> subtype_from_guid(const Guid& subtype) {
    const VideoFormat* f = video_format(subtype);
    if (!f) return std::nullopt;
    return f->code;
}

uint64_t frame_bytes(SubtypeCode code, int64_t width, int64_t height) {
    const uint32_t bits = subtype_bits(code);
    if (bits == 0 || width <= 0 || height <= 0) return 0;
    // Dividing last keeps 12-bit formats exact: 1920 × 1080 × 12 / 8 = 3110400, whereas 12 / 8 on
    // its own would truncate to 1.
    return uint64_t(width) * uint64_t(height) * bits / 8;
}

uint64_t frame_bytes(ChannelFormat format, uint32_t width, uint32_t height) {
    const VideoFormat* f = video_format(format);
    return f ? uint64_t{width} * height * f->bits / 8 : 0;
}

int64_t frame_interval(uint32_t fps_numerator, uint32_t fps_denominator) {
    // The 64-bit product holds even the largest denominator. A numerator of 0 counts as 1, which
    // avoids a division by zero; a denominator of 0 gives interval 0, which make_video_type_info
    // refuses. The result is rounded down: 30000/1001 gives 333666.
    return int64_t(uint64_t(fps_denominator) * 10'000'000ull / std::max<uint64_t>(fps_numerator, 1));
}

// Parity is not tested here: NV12 at 641 × 480 is built, and parse_video_media_type then refuses
// it. A caller that needs a type which also parses has to run both.
std::optional<VideoTypeInfo> make_video_type_info(SubtypeCode code, int32_t width, int32_t height,
                                                  int64_t avg_time_per_frame) {
    const uint32_t bits = subtype_bits(code);
    if (bits == 0 || width <= 0 || height <= 0) return std::nullopt;
    if (avg_time_per_frame <= 0 || avg_time_per_frame > kMaxAvgTimePerFrame) return std::nullopt;
    if (uint64_t(width) * uint64_t(height) > kPixelLimitNumerator / bits) return std::nullopt;

    VideoTypeInfo info{};
    info.subtype = code;
    info.frameBytes = frame_bytes(code, width, height);
    VideoInfoHeader& v = info.vih;
    v.rcSource = v.rcTarget = Rect32{0, 0, width, height};
    // The division comes before the × 8, so the rate is a multiple of 8. RGB32 1920 × 1080 at
    // 333333 gives 8294400 × 10^7 / 333333 = 248832248 bytes, or 1990657984 bits, per second. At
    // interval 83333 the value exceeds 32 bits and the next line caps it.
    const uint64_t bit_rate = info.frameBytes * 10'000'000ull / uint64_t(avg_time_per_frame) * 8;
    v.dwBitRate = uint32_t(std::min<uint64_t>(bit_rate, UINT32_MAX));
    v.dwBitErrorRate = 0;
    v.AvgTimePerFrame = avg_time_per_frame;
    v.bmiHeader.biSize = sizeof(BitmapInfoHeader);
    v.bmiHeader.biWidth = width;
    v.bmiHeader.biHeight = height;
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = uint16_t(bits);
    // The lookup cannot be null here, because a code without a row has 0 bits and was refused at
    // the top.
    v.bmiHeader.biCompression = built_compression(*video_format(code));
    v.bmiHeader.biSizeImage = uint32_t(info.frameBytes);
    return info;
}

MediaTypeFields video_media_type_fields(const VideoTypeInfo& info, const VideoInfoHeader& block) {
    MediaTypeFields t{};
    t.majortype = kMediaTypeVideo;
    // Needs an offered code in `info`; for any other the pointer is null. Results of the build and
    // parse functions meet this.
    t.subtype = *subtype_guid(info.subtype);
    t.bFixedSizeSamples = 1;
    t.bTemporalCompression = 0;
    t.lSampleSize = uint32_t(info.frameBytes);
    t.formattype = kFormatVideoInfo;
    t.pUnk = nullptr;
    t.cbFormat = sizeof(VideoInfoHeader);
    // Points at the caller's `block` without copying it, so `block` must outlive the returned
    // fields.
    t.pbFormat = reinterpret_cast<const uint8_t*>(&block);
    return t;
}

std::optional<VideoTypeInfo> parse_video_media_type(const MediaTypeFields& t) {
    // 1. Envelope.
    if (!(t.majortype == kMediaTypeVideo) || !(t.formattype == kFormatVideoInfo)) return std::nullopt;
    // Has to come before the copy below, which reads 88 bytes from pbFormat.
    if (t.pbFormat == nullptr || t.cbFormat < kMinFormatBytes || t.cbFormat > kMaxFormatBytes) return std::nullopt;
    if (t.bTemporalCompression != 0 || t.pUnk != nullptr) return std::nullopt;
    // 2. Subtype; the format block may be unaligned.
    const VideoFormat* format = video_format(t.subtype);
    if (!format) return std::nullopt;
    VideoTypeInfo info{};
    info.subtype = format->code;
    // The checks that follow read this copy, so the header that was checked is exactly the one
    // returned.
    std::memcpy(&info.vih, t.pbFormat, sizeof(VideoInfoHeader));
    const VideoInfoHeader& v = info.vih;
    const BitmapInfoHeader& b = v.bmiHeader;
    // 3. Header size, bottom-up size, rate.
    if (b.biSize != sizeof(BitmapInfoHeader) || b.biWidth <= 0 || b.biHeight <= 0) return std::nullopt;
    if (v.AvgTimePerFrame < 1 || v.AvgTimePerFrame > kMaxAvgTimePerFrame) return std::nullopt;
    // 4.-6. Bit count, planes, compression.
    const uint32_t bits = format->bits;
    if (b.biBitCount != bits) return std::nullopt;
    // For NV12 this admits 1 or 2 planes; the other rows list 1, so both halves of the test agree.
    if (!(b.biPlanes == 1 || b.biPlanes == format->planes)) return std::nullopt;
    if (!(b.biCompression == format->compression || (format->rgb && b.biCompression == kBiRgb))) return std::nullopt;
    // 7. Parity.
    if (!format_holds(*format, b.biWidth, b.biHeight)) return std::nullopt;
    // 8. Frame size.
    if (uint64_t(b.biWidth) * uint64_t(b.biHeight) > kPixelLimitNumerator / bits) return std::nullopt;
    info.frameBytes = frame_bytes(format->code, b.biWidth, b.biHeight);
    if (info.frameBytes < 1 || info.frameBytes > kMaxFrameBytes) return std::nullopt;
    // 9. Declared sizes.
    if (b.biSizeImage != 0 && b.biSizeImage != info.frameBytes) return std::nullopt;
    // Zero counts as not stated, and any other value must match exactly: YUY2 at 640 × 480 needs
    // 614400.
    if (t.lSampleSize != 0 && t.lSampleSize != info.frameBytes) return std::nullopt;
    // 10. Rectangles.
    if (!rect_is_zero_or_full(v.rcSource, b.biWidth, b.biHeight)) return std::nullopt;
    if (!rect_is_zero_or_full(v.rcTarget, b.biWidth, b.biHeight)) return std::nullopt;
    return info;
}

bool same_offered_format(const VideoTypeInfo& offered, const VideoTypeInfo& wanted) {
    // The tolerance absorbs rounding: 30 frames per second is 333333 here, and a request of 333334
    // still matches while 333335 does not. Parsed intervals lie in 1..10^9, so the subtraction
    // cannot overflow.
    const int64_t d = offered.vih.AvgTimePerFrame - wanted.vih.AvgTimePerFrame;
    return offered.subtype == wanted.subtype && offered.vih.bmiHeader.biWidth == wanted.vih.bmiHeader.biWidth &&
           offered.vih.bmiHeader.biHeight == wanted.vih.bmiHeader.biHeight && d >= -1 && d <= 1;
}

void normalise_video_info(VideoInfoHeader& vih, const VideoTypeInfo& info) {
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biSizeImage = uint32_t(info.frameBytes);
    // Other formats keep their compression code, which parsing has already matched to the row. The
    // lookup needs an offered subtype in `info`.
    if (video_format(info.subtype)->rgb) vih.bmiHeader.biCompression = kBiRgb;
}

}  // namespace qz
