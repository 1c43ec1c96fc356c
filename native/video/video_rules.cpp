/*
 * Decides whether a stream or frame can be shown faithfully, and turns FFmpeg's numbers into
 * rotation, aspect and 100 ns times. The functions keep no state and do not throw: a refusal comes
 * back as a text pointer, an impossible time as nullopt, and unusable rates or aspects become
 * defaults. Stream-level rules cover size, display matrix, rate and aspect. For each frame,
 * check_frame fills colour gaps from the stream before judging it, and frame_timing yields the
 * time at which an untimed successor would go.
 */
#include "native/video/video_rules.h"

#include "native/video/video_texts.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace qz {
namespace {

constexpr int64_t kHundredNsPerSecond = 10'000'000;
constexpr int64_t kDefaultFrameDuration = 333'333;

// Code 0 is reserved for primaries and transfer, so it counts as unspecified like 2. For the
// matrix 0 means RGB, which is why effective_colours tests that field against 2 alone.
bool specified_primaries_or_transfer(int v) noexcept { return v != 0 && v != 2; }

// The stream's value where the frame leaves one unspecified.
ColourCodes effective_colours(const ColourCodes& frame, const ColourCodes& stream) noexcept {
    ColourCodes c = frame;
    if (!specified_primaries_or_transfer(c.primaries)) c.primaries = stream.primaries;
    if (!specified_primaries_or_transfer(c.transfer)) c.transfer = stream.transfer;
    if (c.matrix == h273::kMatrixUnspecified) c.matrix = stream.matrix;
    if (c.range == h273::kRangeUnspecified) c.range = stream.range;
    return c;
}

}  // namespace

Refusal check_video_size(int32_t width, int32_t height) noexcept {
    if (width < 1 || height < 1 || width > kMaxVideoSide || height > kMaxVideoSide) return video_text::kUnsupportedSize;
    return nullptr;
}

bool is_hdr(const ColourCodes& c) noexcept {
    return c.transfer == h273::kTransferPq || c.transfer == h273::kTransferHlg ||
           c.primaries == h273::kPrimariesBt2020 || c.matrix == h273::kMatrixBt2020Ncl ||
           c.matrix == h273::kMatrixBt2020Cl;
}

double display_matrix_angle(const int32_t m[9]) noexcept {
    const double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
    // Dividing by the column lengths removes any scaling, so only the angle is left. A zero column
    // has no direction and would divide by zero.
    const double scale0 = std::hypot(a, c);
    const double scale1 = std::hypot(b, d);
    if (scale0 == 0.0 || scale1 == 0.0) return std::numeric_limits<double>::quiet_NaN();
    return -std::atan2(b / scale1, a / scale0) * 180.0 / std::numbers::pi;
}

DisplayRotation rotation_from_display_matrix(const uint8_t* data, size_t size) noexcept {
    if (!data || size < 9 * sizeof(int32_t)) return {video_text::kInvalidRotation, 0};
    int32_t m[9];
    std::memcpy(m, data, sizeof m);
    // A mirror turns the picture over: no rotation shows it faithfully.
    const double determinant = static_cast<double>(m[0]) * m[4] - static_cast<double>(m[1]) * m[3];
    const double angle = display_matrix_angle(m);
    // Written as a negated comparison so that a determinant of exactly zero, a collapsed picture,
    // is refused along with mirrors.
    if (!(determinant > 0.0) || !std::isfinite(angle)) return {video_text::kUnsupportedRotation, 0};
    // The angle is counter-clockwise. With a = d = 0, b = 65536 and c = -65536 it is -90, so
    // clockwise is 90 and the result is 90 degrees.
    const double clockwise = -angle;
    const double turns = std::round(clockwise / 90.0);
    if (std::fabs(clockwise - turns * 90.0) > 0.01) return {video_text::kUnsupportedRotation, 0};
    int32_t degrees = static_cast<int32_t>(turns) * 90 % 360;
    // The remainder keeps the sign in C++: one turn counter-clockwise gives -90, which becomes
    // 270.
    if (degrees < 0) degrees += 360;
    return {nullptr, degrees};
}

Rational frame_rate_or_default(Rational guessed) noexcept {
    if (guessed.num <= 0 || guessed.den <= 0) return {30, 1};
    return guessed;
}

std::optional<int64_t> rescale_to_100ns(int64_t value, Rational time_base) noexcept {
    if (time_base.den <= 0) return std::nullopt;
    // The 128-bit product lets a result beyond 64 bits be seen and refused below before it is
    // narrowed.
    const __int128 scaled = static_cast<__int128>(value) * time_base.num * kHundredNsPerSecond;
    const __int128 half = time_base.den / 2;
    // Division truncates toward zero, so negative values are rounded on their magnitude. A result
    // of -0.5 becomes -1, just as 0.5 becomes 1.
    __int128 q = scaled >= 0 ? (scaled + half) / time_base.den : -((-scaled + half) / time_base.den);
    if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min()) return std::nullopt;
    return static_cast<int64_t>(q);
}

int64_t frame_duration_100ns(Rational frame_rate) noexcept {
    if (frame_rate.num <= 0 || frame_rate.den <= 0) return kDefaultFrameDuration;
    // The period is the rate turned over: 30000/1001 gives 1001/30000 s, or 333667 units. A rate
    // so high that its period rounds to 0 gets the default, so the duration is always positive.
    const auto d = rescale_to_100ns(1, {frame_rate.den, frame_rate.num});
    return d && *d > 0 ? *d : kDefaultFrameDuration;
}

double display_aspect(Rational sar, int32_t width, int32_t height) noexcept {
    if (sar.num <= 0 || sar.den <= 0) sar = {1, 1};
    if (width < 1 || height < 1) return 1.0;
    // A 1440 x 1080 picture with 4:3 pixels gives 4 / 3 * 1440 / 1080, about 1.778.
    return static_cast<double>(sar.num) / static_cast<double>(sar.den) * width / height;
}

FrameCheck check_frame(const FrameFacts& f, int32_t stream_width, int32_t stream_height) noexcept {
    FrameCheck r;
    const ColourCodes c = effective_colours(f.frame, f.stream);
    if (is_hdr(c)) return r.refusal = video_text::kHdr, r;
    if (f.interlaced) return r.refusal = video_text::kInterlaced, r;

    // FFmpeg applies the right and bottom crop to every frame and, asked
    // for exact cropping, the left and top crop to software frames; a
    // hardware frame still carries its left and top crop.
    const bool leftTopKept =
        f.hardware && f.cropLeft <= static_cast<uint64_t>(f.width) && f.cropTop <= static_cast<uint64_t>(f.height);
    // A hardware frame 1088 high with a top crop of 8 shows 1080 lines and matches a 1080 stream.
    // The bounds in leftTopKept keep these differences from going negative.
    const int64_t shownWidth = int64_t{f.width} - (leftTopKept ? static_cast<int64_t>(f.cropLeft) : 0);
    const int64_t shownHeight = int64_t{f.height} - (leftTopKept ? static_cast<int64_t>(f.cropTop) : 0);
    if (shownWidth != stream_width || shownHeight != stream_height) return r.refusal = video_text::kSizeChanged, r;
    if (f.cropRight != 0 || f.cropBottom != 0 || (!leftTopKept && (f.cropLeft != 0 || f.cropTop != 0)))
        return r.refusal = video_text::kPendingCrop, r;

    int matrix = c.matrix;
    // The stream's height decides: 576 lines take BT.601, 577 take BT.709.
    if (matrix == h273::kMatrixUnspecified) matrix = stream_height <= 576 ? h273::kMatrixSmpte170m : h273::kMatrixBt709;
    const bool accepted = matrix == h273::kMatrixBt709 || matrix == h273::kMatrixBt470bg ||
                          matrix == h273::kMatrixSmpte170m || (matrix == h273::kMatrixRgb && f.rgbPixels);
    if (!accepted) return r.refusal = video_text::kUnsupportedMatrix, r;

    r.matrixBt709 = matrix == h273::kMatrixBt709;
    // An unspecified range means full for RGB pixels and limited for the rest.
    r.fullRange = c.range == h273::kRangeFull || (c.range == h273::kRangeUnspecified && f.rgbPixels);
    r.transfer = c.transfer == h273::kTransferSrgb ? ColorTransfer::Srgb : ColorTransfer::Bt709;
    if (leftTopKept) {
        r.sourceX = static_cast<int32_t>(f.cropLeft);
        r.sourceY = static_cast<int32_t>(f.cropTop);
    }
    return r;
}

FrameTiming frame_timing(std::optional<int64_t> pts, std::optional<int64_t> frame_duration, int64_t stream_duration,
                         int64_t next_pts) noexcept {
    FrameTiming t;
    t.pts = pts ? *pts : next_pts;
    t.duration = stream_duration;
    if (frame_duration && *frame_duration >= 1 && *frame_duration <= kHundredNsPerSecond) t.duration = *frame_duration;
    // On overflow the next time stays at the largest value instead of wrapping to a negative one.
    if (__builtin_add_overflow(t.pts, t.duration, &t.nextPts)) t.nextPts = std::numeric_limits<int64_t>::max();
    return t;
}

}  // namespace qz
