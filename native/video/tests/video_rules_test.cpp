// What the video source accepts and how it times frames.
#include "native/video/video_rules.h"
#include "native/video/video_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using qz::ColorTransfer;
using qz::ColourCodes;
using qz::FrameFacts;
namespace h = qz::h273;
namespace text = qz::video_text;

// Turns a refusal into a std::string so that EXPECT_EQ compares the text and not the addresses.
// Null means accepted and gets a visible name, because building a std::string from a null pointer
// is undefined.
std::string str(const char* s) { return s ? s : "(accepted)"; }

// Nine 32-bit entries in row order. The first two columns are 16.16 fixed point, so 65536 is 1.0;
// the last column is 2.30, which is why its 1.0 is written 1 << 30.
struct Matrix {
    int32_t m[9];
    // Copies the whole matrix first and only then cuts it to `size`, so bytes(35) is a valid
    // matrix that lacks its last byte. A size above 36 would be padded with zeros.
    std::vector<uint8_t> bytes(size_t size = 36) const {
        std::vector<uint8_t> b(36);
        std::memcpy(b.data(), m, 36);
        b.resize(size);
        return b;
    }
};
// Rounding rather than truncating matters for quarter turns: cos(90 degrees) comes out as about
// 6e-17 in floating point and has to become exactly 0.
int32_t fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }
// A pure rotation whose FFmpeg angle (counter-clockwise) is `degrees`.
Matrix turned(double degrees, double scale = 1.0) {
    const double r = degrees * std::numbers::pi / 180.0;
    // turned(-90) has cosine 0 and sine -1, so the entries become 0, 65536, -65536, 0, the same as
    // the portrait matrix in the tests below. A scale of 2.5 turns 65536 into 163840 and leaves
    // the angle alone.
    return {{fixed(scale * std::cos(r)), fixed(-scale * std::sin(r)), 0, fixed(scale * std::sin(r)),
             fixed(scale * std::cos(r)), 0, 0, 0, 1 << 30}};
}

TEST(DisplayMatrix, QuarterTurnsAreClockwiseRotationsAndEverythingElseIsRefused) {
    const Matrix identity{{65536, 0, 0, 0, 65536, 0, 0, 0, 1 << 30}};
    // The quarter turn a phone writes for a portrait clip: FFmpeg's angle -90.
    const Matrix portrait{{0, 65536, 0, -65536, 0, 0, 0, 0, 1 << 30}};
    // The offset of 64 pixels moves the mirrored picture back into view. The determinant of the
    // four turning entries is negative here, which no pure rotation can have.
    const Matrix hflip{{-65536, 0, 0, 0, 65536, 0, 64 << 16, 0, 1 << 30}};
    const Matrix vflip{{65536, 0, 0, 0, -65536, 0, 0, 48 << 16, 1 << 30}};
    // Differs from the portrait matrix by one sign. The determinant is 0 * 0 - 65536 * 65536, so
    // negative, while portrait gives a positive one; the angle alone would not reveal the mirror.
    const Matrix turnedAndMirrored{{0, 65536, 0, 65536, 0, 0, 0, 0, 1 << 30}};
    // All four turning entries are zero, so there is no direction to take an angle from.
    const Matrix zero{{0, 0, 0, 0, 0, 0, 0, 0, 1 << 30}};
    // `degrees` is the clockwise turn, the opposite sense of FFmpeg's angle: -90 becomes 90, and
    // 90 becomes 270. A null `refusal` means the matrix is accepted; refused cases expect 0
    // degrees.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* refusal;
        int32_t degrees;
    } cases[] = {
        {"identity", identity.bytes(), nullptr, 0},
        {"portrait (-90)", portrait.bytes(), nullptr, 90},
        {"ffmpeg -90", turned(-90).bytes(), nullptr, 90},
        {"ffmpeg 90", turned(90).bytes(), nullptr, 270},
        {"ffmpeg 180", turned(180).bytes(), nullptr, 180},
        {"ffmpeg -270", turned(-270).bytes(), nullptr, 270},
        {"scaled quarter turn", turned(-90, 2.5).bytes(), nullptr, 90},
        {"within 0.01 degrees", turned(-90.005).bytes(), nullptr, 90},
        {"0.02 degrees off", turned(-90.02).bytes(), text::kUnsupportedRotation, 0},
        {"45 degrees", turned(45).bytes(), text::kUnsupportedRotation, 0},
        // A mirror cannot be shown by turning the picture.
        {"horizontal flip", hflip.bytes(), text::kUnsupportedRotation, 0},
        {"vertical flip", vflip.bytes(), text::kUnsupportedRotation, 0},
        {"quarter turn with a mirror", turnedAndMirrored.bytes(), text::kUnsupportedRotation, 0},
        {"degenerate", zero.bytes(), text::kUnsupportedRotation, 0},
        {"35 bytes", identity.bytes(35), text::kInvalidRotation, 0},
        {"empty", {}, text::kInvalidRotation, 0},
    };
    for (const auto& c : cases) {
        // In the empty case data() may be null, so the size has to be checked before any byte is
        // read.
        const auto r = qz::rotation_from_display_matrix(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(str(r.refusal), str(c.refusal)) << c.name;
        EXPECT_EQ(r.degrees, c.degrees) << c.name;
    }
}

TEST(DisplayMatrix, AngleIsFfmpegsCounterClockwiseDegrees) {
    const Matrix portrait{{0, 65536, 0, -65536, 0, 0, 0, 0, 1 << 30}};
    // The entries are exact multiples of 65536, so the tolerance can be tiny. The 30 degree matrix
    // has rounded entries; half a unit of 1/65536 shifts the angle by roughly 0.0004 degrees,
    // hence the wider 1e-3 there.
    EXPECT_NEAR(qz::display_matrix_angle(portrait.m), -90.0, 1e-9);
    EXPECT_NEAR(qz::display_matrix_angle(turned(30).m), 30.0, 1e-3);
    const Matrix zero{};
    // NaN compares unequal to everything, itself included, so the missing angle has to be tested
    // with isnan.
    EXPECT_TRUE(std::isnan(qz::display_matrix_angle(zero.m)));
}

// Both sides may run from 1 to 8192 inclusive. For HDR, one telling code among primaries, transfer
// and matrix is enough, and unspecified codes count as SDR.
TEST(VideoStream, SizeLimitsAndHdr) {
    EXPECT_EQ(qz::check_video_size(1, 1), nullptr);
    EXPECT_EQ(qz::check_video_size(8192, 8192), nullptr);
    EXPECT_EQ(str(qz::check_video_size(8193, 16)), text::kUnsupportedSize);
    EXPECT_EQ(str(qz::check_video_size(8208, 16)), text::kUnsupportedSize);
    EXPECT_EQ(str(qz::check_video_size(0, 16)), text::kUnsupportedSize);
    EXPECT_EQ(str(qz::check_video_size(16, -1)), text::kUnsupportedSize);

    EXPECT_FALSE(qz::is_hdr({h::kPrimariesUnspecified, h::kTransferUnspecified, h::kMatrixUnspecified, 0}));
    EXPECT_FALSE(qz::is_hdr({1, 1, 1, 1}));
    EXPECT_TRUE(qz::is_hdr({1, h::kTransferPq, 1, 1}));
    EXPECT_TRUE(qz::is_hdr({1, h::kTransferHlg, 1, 1}));
    EXPECT_TRUE(qz::is_hdr({h::kPrimariesBt2020, 1, 1, 1}));
    EXPECT_TRUE(qz::is_hdr({1, 1, h::kMatrixBt2020Ncl, 1}));
    EXPECT_TRUE(qz::is_hdr({1, 1, h::kMatrixBt2020Cl, 1}));
}

// A period is 10,000,000 * den / num, rounded to nearest: 30000/1001 gives 333666.67 and so
// 333667. Rates that are zero, negative or have a zero denominator fall back to 30 frames per
// second, as does 1000000000/1, whose period of 0.01 rounds to 0.
TEST(VideoStream, RateDurationAndAspect) {
    struct Case {
        qz::Rational rate;
        int64_t duration;
    } cases[] = {
        {{30, 1}, 333333},
        {{60, 1}, 166667},
        {{30000, 1001}, 333667},
        {{25, 1}, 400000},
        {{0, 1}, 333333},
        {{30, 0}, 333333},
        {{-30, 1}, 333333},
        // A period that rounds to nothing.
        {{1000000000, 1}, 333333},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qz::frame_duration_100ns(c.rate), c.duration) << c.rate.num << "/" << c.rate.den;

    EXPECT_EQ(qz::frame_rate_or_default({0, 0}).num, 30);
    EXPECT_EQ(qz::frame_rate_or_default({0, 0}).den, 1);
    EXPECT_EQ(qz::frame_rate_or_default({24000, 1001}).num, 24000);

    // The sample aspect multiplies the coded size: 4/3 * 96/72 = 16/9. A sample aspect with a zero
    // on either side is treated as square pixels, which leaves width over height.
    EXPECT_DOUBLE_EQ(qz::display_aspect({4, 3}, 96, 72), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(qz::display_aspect({4, 3}, 1440, 1080), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(qz::display_aspect({0, 1}, 64, 48), 64.0 / 48.0);
    EXPECT_DOUBLE_EQ(qz::display_aspect({1, 0}, 64, 48), 64.0 / 48.0);
}

// Negative timestamps mirror the positive ones: 2/30 s is 666666.67 units and becomes 666667, and
// -2 becomes -666667. An implementation that rounded towards minus infinity would fail the -1 case
// with -333334.
TEST(VideoTiming, RescaleRoundsHalfAwayFromZeroAndRefusesOverflow) {
    EXPECT_EQ(qz::rescale_to_100ns(1, {1, 30}), 333333);
    EXPECT_EQ(qz::rescale_to_100ns(2, {1, 30}), 666667);
    EXPECT_EQ(qz::rescale_to_100ns(-1, {1, 30}), -333333);
    EXPECT_EQ(qz::rescale_to_100ns(-2, {1, 30}), -666667);
    EXPECT_EQ(qz::rescale_to_100ns(512, {1, 15360}), 333333);
    EXPECT_EQ(qz::rescale_to_100ns(90000, {1, 90000}), 10000000);
    // This many seconds times 10,000,000 does not fit in 64 bits, so the answer is empty rather
    // than a wrapped number. A time base with a zero denominator is also answered with empty.
    EXPECT_EQ(qz::rescale_to_100ns(std::numeric_limits<int64_t>::max(), {1, 1}), std::nullopt);
    EXPECT_EQ(qz::rescale_to_100ns(1, {1, 0}), std::nullopt);
}

// `nextPts` is the running end of the previous frame and stands in for a missing timestamp: 666666
// + 333333 = 999999. A frame's own duration counts from 1 to 10000000 units, one second included;
// outside that range the stream's is used. Near the top of the range the next timestamp stops at
// the maximum instead of overflowing.
TEST(VideoTiming, FramesWithoutOwnValuesFollowTheStream) {
    const int64_t stream = 333333;
    struct Case {
        const char* name;
        std::optional<int64_t> pts, duration;
        int64_t nextPts;
        int64_t wantPts, wantDuration, wantNext;
    } cases[] = {
        {"own values", 1000, 400000, 0, 1000, 400000, 401000},
        {"no timestamp: previous + duration", std::nullopt, std::nullopt, 666666, 666666, stream, 999999},
        {"zero duration", 0, 0, 0, 0, stream, stream},
        {"negative duration", 0, -5, 0, 0, stream, stream},
        {"one second is kept", 0, 10000000, 0, 0, 10000000, 10000000},
        {"longer than a second", 0, 10000001, 0, 0, stream, stream},
        {"one unit is kept", 7, 1, 0, 7, 1, 8},
        {"end of the i64 range", std::numeric_limits<int64_t>::max() - 1, std::nullopt, 0,
         std::numeric_limits<int64_t>::max() - 1, stream, std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) {
        const auto t = qz::frame_timing(c.pts, c.duration, stream, c.nextPts);
        EXPECT_EQ(t.pts, c.wantPts) << c.name;
        EXPECT_EQ(t.duration, c.wantDuration) << c.name;
        EXPECT_EQ(t.nextPts, c.wantNext) << c.name;
    }
}

// The accepted baseline that the cases below alter. Frame and stream carry the same colour codes,
// and fields not set here keep the defaults of FrameFacts.
FrameFacts sdr(int32_t w, int32_t h) {
    FrameFacts f;
    f.frame = {1, 1, h::kMatrixBt709, h::kRangeLimited};
    f.stream = f.frame;
    f.width = w;
    f.height = h;
    return f;
}

TEST(FrameCheck, RefusalsInOrder) {
    struct Case {
        const char* name;
        FrameFacts facts;
        int32_t streamW, streamH;
        const char* refusal;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh 64x48 baseline, so changes do not leak between cases. `sw` and
    // `sh` are the size the stream declares, which may differ from the frame's on purpose.
    auto add = [&](const char* name, int32_t sw, int32_t sh, const char* refusal, auto change) {
        FrameFacts f = sdr(64, 48);
        change(f);
        cases.push_back({name, f, sw, sh, refusal});
    };
    add("plain SDR", 64, 48, nullptr, [](FrameFacts&) {});
    add("PQ frame in an SDR stream", 64, 48, text::kHdr, [](FrameFacts& f) { f.frame.transfer = h::kTransferPq; });
    // A code the frame leaves unspecified is taken from the stream, so HLG declared there still
    // refuses the frame.
    add("HLG stream, frame unspecified", 64, 48, text::kHdr, [](FrameFacts& f) {
        f.frame.transfer = h::kTransferUnspecified;
        f.stream.transfer = h::kTransferHlg;
    });
    add("BT.2020 primaries", 64, 48, text::kHdr, [](FrameFacts& f) { f.frame.primaries = h::kPrimariesBt2020; });
    add("BT.2020 constant luminance", 64, 48, text::kHdr, [](FrameFacts& f) { f.frame.matrix = h::kMatrixBt2020Cl; });
    // Both faults are present, which pins the order: the HDR text has to win over the interlaced
    // one.
    add("HDR before interlaced", 64, 48, text::kHdr, [](FrameFacts& f) {
        f.frame.transfer = h::kTransferHlg;
        f.interlaced = true;
    });
    add("interlaced", 64, 48, text::kInterlaced, [](FrameFacts& f) { f.interlaced = true; });
    add("another size", 64, 48, text::kSizeChanged, [](FrameFacts& f) { f.width = 96; });
    // A left crop rounded away by the decoder: the frame is wider than the stream.
    add("left crop rounded down", 62, 48, text::kSizeChanged, [](FrameFacts&) {});
    add("crop left in a software frame", 64, 48, text::kPendingCrop, [](FrameFacts& f) { f.cropLeft = 2; });
    add("crop right left over", 64, 48, text::kPendingCrop, [](FrameFacts& f) { f.cropRight = 2; });
    add("crop bottom left over, hardware", 64, 48, text::kPendingCrop, [](FrameFacts& f) {
        f.hardware = true;
        f.cropBottom = 8;
    });
    // A hardware frame may keep a left and top crop, since drawing can start at an offset: 64 - 2
    // = 62 and 48 - 2 = 46 match the stream. In a software frame the same left crop is refused
    // above.
    add("hardware frame keeps its left and top crop", 62, 46, nullptr, [](FrameFacts& f) {
        f.hardware = true;
        f.cropLeft = 2;
        f.cropTop = 2;
    });
    // The crop exceeds the width of 64. Plain subtraction would go negative or wrap, so it has to
    // be refused as a crop before the result is used as a size.
    add("crop larger than the frame", 64, 48, text::kPendingCrop, [](FrameFacts& f) {
        f.hardware = true;
        f.cropLeft = 1u << 20;
    });
    add("FCC matrix", 64, 48, text::kUnsupportedMatrix, [](FrameFacts& f) { f.frame.matrix = 4; });
    add("RGB matrix on YUV pixels", 64, 48, text::kUnsupportedMatrix,
        [](FrameFacts& f) { f.frame.matrix = h::kMatrixRgb; });
    add("RGB matrix on RGB pixels", 64, 48, nullptr, [](FrameFacts& f) {
        f.frame.matrix = h::kMatrixRgb;
        f.rgbPixels = true;
    });
    add("BT.470BG", 64, 48, nullptr, [](FrameFacts& f) { f.frame.matrix = h::kMatrixBt470bg; });
    add("SMPTE 170M", 64, 48, nullptr, [](FrameFacts& f) { f.frame.matrix = h::kMatrixSmpte170m; });
    for (const auto& c : cases)
        EXPECT_EQ(str(qz::check_frame(c.facts, c.streamW, c.streamH).refusal), str(c.refusal)) << c.name;
}

TEST(FrameCheck, HowAnAcceptedFrameIsDrawn) {
    auto facts = [](int32_t height, ColourCodes frame, ColourCodes stream, bool rgb = false) {
        FrameFacts f = sdr(64, height);
        f.frame = frame;
        f.stream = stream;
        f.rgbPixels = rgb;
        return f;
    };
    // Value-initialised codes stand for unspecified, so the case falls through to the other source
    // or to the default.
    const ColourCodes unspecified{};
    // The matrix is looked for in the frame, then in the stream, then guessed from the height: up
    // to 576 lines BT.601, above that BT.709. So a 48-line frame with a BT.709 stream is BT.709,
    // and a 1080-line frame that says BT.601 stays BT.601. With no range given, YUV counts as
    // limited and RGB as full.
    struct Case {
        const char* name;
        FrameFacts facts;
        bool bt709, fullRange;
        ColorTransfer transfer;
    } cases[] = {
        {"BT.709 limited", facts(48, {1, 1, h::kMatrixBt709, h::kRangeLimited}, unspecified), true, false,
         ColorTransfer::Bt709},
        {"unspecified at 576 lines: BT.601", facts(576, unspecified, unspecified), false, false, ColorTransfer::Bt709},
        {"unspecified at 578 lines: BT.709", facts(578, unspecified, unspecified), true, false, ColorTransfer::Bt709},
        {"frame unspecified, stream BT.709", facts(48, unspecified, {1, 1, h::kMatrixBt709, 0}), true, false,
         ColorTransfer::Bt709},
        {"frame BT.601 over a BT.709 stream", facts(1080, {1, 1, h::kMatrixSmpte170m, 0}, {1, 1, 1, 0}), false, false,
         ColorTransfer::Bt709},
        {"full range frame", facts(48, {1, 1, 1, h::kRangeFull}, unspecified), true, true, ColorTransfer::Bt709},
        {"full range from the stream", facts(48, {1, 1, 1, 0}, {1, 1, 1, h::kRangeFull}), true, true,
         ColorTransfer::Bt709},
        {"RGB pixels, range unspecified", facts(48, {1, 1, h::kMatrixRgb, 0}, unspecified, true), false, true,
         ColorTransfer::Bt709},
        {"RGB pixels, limited range", facts(48, {1, 1, h::kMatrixRgb, h::kRangeLimited}, unspecified, true), false,
         false, ColorTransfer::Bt709},
        {"sRGB transfer", facts(48, {1, h::kTransferSrgb, 1, 1}, unspecified), true, false, ColorTransfer::Srgb},
    };
    for (const auto& c : cases) {
        const auto r = qz::check_frame(c.facts, 64, c.facts.height);
        // Stops at the first refusal because the other fields mean nothing then. The message is
        // built only on failure, when `refusal` is not null.
        ASSERT_EQ(r.refusal, nullptr) << c.name << ": " << r.refusal;
        EXPECT_EQ(r.matrixBt709, c.bt709) << c.name;
        EXPECT_EQ(r.fullRange, c.fullRange) << c.name;
        EXPECT_EQ(r.transfer, c.transfer) << c.name;
        EXPECT_EQ(r.sourceX, 0) << c.name;
    }

    FrameFacts cropped = sdr(64, 48);
    cropped.hardware = true;
    cropped.cropLeft = 2;
    cropped.cropTop = 4;
    // 64 - 2 = 62 and 48 - 4 = 44 match the stream, so the frame passes and its crop comes back as
    // the source offset.
    const auto r = qz::check_frame(cropped, 62, 44);
    EXPECT_EQ(r.refusal, nullptr);
    EXPECT_EQ(r.sourceX, 2);
    EXPECT_EQ(r.sourceY, 4);
}

}  // namespace
