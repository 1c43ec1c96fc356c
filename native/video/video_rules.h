#pragma once
// What the video source accepts and how it times frames: the display-matrix
// rule, the stream and frame checks and the timestamp rules. Colours are
// the code points of ITU-T H.273, which FFmpeg's AVColor* values carry.
// Pure: both trees.
#include "channel/channel_codes.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qz {

namespace h273 {
inline constexpr int kPrimariesUnspecified = 2;
inline constexpr int kPrimariesBt2020 = 9;
inline constexpr int kTransferUnspecified = 2;
inline constexpr int kTransferSrgb = 13;  // IEC 61966-2-1
inline constexpr int kTransferPq = 16;    // SMPTE ST 2084
inline constexpr int kTransferHlg = 18;   // ARIB STD-B67
inline constexpr int kMatrixRgb = 0;
inline constexpr int kMatrixBt709 = 1;
inline constexpr int kMatrixUnspecified = 2;
inline constexpr int kMatrixBt470bg = 5;
inline constexpr int kMatrixSmpte170m = 6;
inline constexpr int kMatrixBt2020Ncl = 9;
inline constexpr int kMatrixBt2020Cl = 10;
// Range as FFmpeg numbers it (AVColorRange).
inline constexpr int kRangeUnspecified = 0;
inline constexpr int kRangeLimited = 1;
inline constexpr int kRangeFull = 2;
}  // namespace h273

inline constexpr int32_t kMaxVideoSide = 8192;

struct ColourCodes {
    int primaries = h273::kPrimariesUnspecified;
    int transfer = h273::kTransferUnspecified;
    int matrix = h273::kMatrixUnspecified;
    int range = h273::kRangeUnspecified;
};

// A refusal is one of the video_text texts; null means accepted.
using Refusal = const char*;

// Coded size 1..kMaxVideoSide on both sides.
Refusal check_video_size(int32_t width, int32_t height) noexcept;
// PQ or HLG transfer, BT.2020 primaries or a BT.2020 matrix.
bool is_hdr(const ColourCodes& colours) noexcept;

struct DisplayRotation {
    Refusal refusal = nullptr;
    int32_t degrees = 0;  // clockwise: 0, 90, 180 or 270
};
// A display matrix (nine native-endian i32: a b u / c d v / x y w, 16.16
// fixed point, the last column 2.30) as FFmpeg hands it on. Fewer than 36
// bytes are invalid; a mirror (negative determinant) is refused as an
// unsupported rotation, as is an angle farther than 0.01 degrees from a
// quarter turn.
DisplayRotation rotation_from_display_matrix(const uint8_t* data, size_t size) noexcept;
// FFmpeg's counter-clockwise angle of the matrix's first two columns (NaN
// when a column is zero).
double display_matrix_angle(const int32_t matrix[9]) noexcept;

// Frame rate and aspect of a stream, from FFmpeg's guesses.
struct Rational {
    int64_t num = 0;
    int64_t den = 0;
};
// The guessed frame rate, 30/1 when either term is not positive.
Rational frame_rate_or_default(Rational guessed) noexcept;
// One frame period in 100 ns units, rounded; 333333 when not positive.
int64_t frame_duration_100ns(Rational frame_rate) noexcept;
// Sample aspect (1:1 when either term is not positive) x width / height.
double display_aspect(Rational sample_aspect, int32_t width, int32_t height) noexcept;

// value x (num / den) seconds in 100 ns units, rounded half away from zero
// (av_rescale_q's rounding); nullopt when the result leaves the i64 range
// or den is not positive.
std::optional<int64_t> rescale_to_100ns(int64_t value, Rational time_base) noexcept;

// What a decoded frame tells the check; the decoder's own values, with the
// stream's beside them for the colours a frame leaves unspecified.
struct FrameFacts {
    ColourCodes frame;
    ColourCodes stream;
    bool rgbPixels = false;  // an RGB pixel format
    bool hardware = false;   // a Direct3D 11 frame
    bool interlaced = false;
    int32_t width = 0;
    int32_t height = 0;
    // Crop the decoder left in the frame. Software frames come cropped
    // exactly; a hardware frame keeps its left and top crop, which
    // placement applies as the start of its source rectangle.
    uint64_t cropTop = 0;
    uint64_t cropBottom = 0;
    uint64_t cropLeft = 0;
    uint64_t cropRight = 0;
};

struct FrameCheck {
    Refusal refusal = nullptr;
    bool matrixBt709 = false;  // else BT.601
    bool fullRange = false;
    ColorTransfer transfer = ColorTransfer::Bt709;  // sRGB or, for any other curve, BT.709
    int32_t sourceX = 0;                            // where the picture starts in the frame
    int32_t sourceY = 0;
};

// The per-frame check: HDR, interlaced, the size against the stream's,
// crop not applied, the colour matrix (unspecified: BT.601 up to 576 lines,
// BT.709 above). An accepted frame yields how to draw it.
FrameCheck check_frame(const FrameFacts& facts, int32_t stream_width, int32_t stream_height) noexcept;

// Timing of a decoded frame in 100 ns units.
struct FrameTiming {
    int64_t pts = 0;
    int64_t duration = 0;
    int64_t nextPts = 0;  // where a following frame without timestamp goes
};
// pts: the frame's own (rescaled) timestamp, else next_pts. duration: the
// frame's own when it is 1..10^7 (at most one second), else the stream's
// frame duration.
FrameTiming frame_timing(std::optional<int64_t> pts, std::optional<int64_t> frame_duration, int64_t stream_duration,
                         int64_t next_pts) noexcept;

}  // namespace qz
