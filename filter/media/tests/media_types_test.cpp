// Building and checking video media types (plain layouts, host tree).
#include "filter/media/media_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qz {
namespace {

// A media type with its own format block, as an application would pass it.
struct TypeUnderTest {
    // The pbFormat stored here is not for use: built fills it from a local header that is gone
    // when it returns. Pass the result of get() to the parser instead.
    MediaTypeFields fields{};
    std::vector<uint8_t> block;

    // A view into block, which must hold at least 88 bytes. Resizing the block can move it, so
    // call vih() again afterwards and do not keep the reference.
    VideoInfoHeader& vih() { return *reinterpret_cast<VideoInfoHeader*>(block.data()); }
    MediaTypeFields get() {
        // The pointer is set on a copy at call time, so it follows a block that a test has
        // resized. An emptied block becomes a null pbFormat while cbFormat keeps its value, which
        // is how the null block case is made.
        MediaTypeFields f = fields;
        f.pbFormat = block.empty() ? nullptr : block.data();
        return f;
    }
};

// Gives a type that the parser accepts, for tests to change one property at a time. The header is
// copied into the type's own block so that edits through vih() reach what the parser reads.
TypeUnderTest built(SubtypeCode code, int32_t w, int32_t h, int64_t avg) {
    const auto info = make_video_type_info(code, w, h, avg);
    EXPECT_TRUE(info.has_value());
    TypeUnderTest t;
    t.fields = video_media_type_fields(*info, info->vih);
    t.block.resize(sizeof(VideoInfoHeader));
    std::memcpy(t.block.data(), &info->vih, sizeof(VideoInfoHeader));
    return t;
}

TEST(MediaTypes, BuiltTypesCarryTheFormatTable) {
    struct Case {
        SubtypeCode code;
        uint16_t bits;
        uint32_t compression;
        uint32_t frameBytes;
        ChannelFormat channelFormat;
    };
    // At 1920 × 1080 the frame sizes are 8294400 bytes for both 32-bit formats, 3110400 for NV12
    // and 4147200 for YUY2. ARGB32 and RGB32 differ in subtype but share compression 0 and one
    // channel format.
    const Case cases[] = {
        {SubtypeCode::ARGB32, 32, 0, 1920 * 1080 * 4, ChannelFormat::RGB32},
        {SubtypeCode::RGB32, 32, 0, 1920 * 1080 * 4, ChannelFormat::RGB32},
        {SubtypeCode::NV12, 12, fourcc('N', 'V', '1', '2'), 1920 * 1080 * 3 / 2, ChannelFormat::NV12},
        {SubtypeCode::YUY2, 16, fourcc('Y', 'U', 'Y', '2'), 1920 * 1080 * 2, ChannelFormat::YUY2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        const auto info = make_video_type_info(c.code, 1920, 1080, 166666);
        ASSERT_TRUE(info);
        const VideoInfoHeader& v = info->vih;
        EXPECT_EQ(info->frameBytes, c.frameBytes);
        EXPECT_EQ(v.bmiHeader.biSize, 40u);
        EXPECT_EQ(v.bmiHeader.biWidth, 1920);
        EXPECT_EQ(v.bmiHeader.biHeight, 1080);
        EXPECT_EQ(v.bmiHeader.biPlanes, 1);
        EXPECT_EQ(v.bmiHeader.biBitCount, c.bits);
        EXPECT_EQ(v.bmiHeader.biCompression, c.compression);
        EXPECT_EQ(v.bmiHeader.biSizeImage, c.frameBytes);
        EXPECT_EQ(v.rcSource.right, 1920);
        EXPECT_EQ(v.rcTarget.bottom, 1080);
        EXPECT_EQ(v.AvgTimePerFrame, 166666);
        // The division comes before the multiplication by 8, and the order affects the rounding.
        // For NV12, 3110400 × 10^7 / 166666 is 186624746 bytes per second, times 8 is 1492997968.
        // The 32-bit formats reach about 3.98 × 10^9, which still fits the 32-bit field.
        EXPECT_EQ(v.dwBitRate, uint32_t(uint64_t(c.frameBytes) * 10'000'000 / 166666 * 8));
        EXPECT_EQ(channel_format_of(c.code), c.channelFormat);
        EXPECT_EQ(frame_bytes(c.channelFormat, 1920, 1080), c.frameBytes);
        EXPECT_EQ(video_format(c.code)->code, c.code);
        // Looking up by subtype or by name has to return the same pointer as looking up by code,
        // so all three lookups share one entry per format.
        EXPECT_EQ(video_format(video_format(c.code)->subtype), video_format(c.code));
        EXPECT_EQ(video_format_named(video_format(c.code)->name), video_format(c.code));
        const MediaTypeFields f = video_media_type_fields(*info, v);
        EXPECT_EQ(f.lSampleSize, c.frameBytes);
        // 88 is the size of the whole VideoInfoHeader, including its 40-byte bitmap header.
        EXPECT_EQ(f.cbFormat, 88u);
        EXPECT_EQ(f.bFixedSizeSamples, 1);
        EXPECT_TRUE(parse_video_media_type(f).has_value());
    }
}

// The relay format of every code: unknown codes read the RGB32 relay.
TEST(MediaTypes, ChannelFormatOfEveryCode) {
    EXPECT_EQ(channel_format_of(SubtypeCode::ARGB32), ChannelFormat::RGB32);
    EXPECT_EQ(channel_format_of(SubtypeCode::RGB32), ChannelFormat::RGB32);
    EXPECT_EQ(channel_format_of(SubtypeCode::NV12), ChannelFormat::NV12);
    EXPECT_EQ(channel_format_of(SubtypeCode::YUY2), ChannelFormat::YUY2);
    EXPECT_EQ(channel_format_of(SubtypeCode(0)), ChannelFormat::RGB32);
    EXPECT_EQ(channel_format_of(SubtypeCode(200)), ChannelFormat::RGB32);
    // Two codes map to the RGB32 channel format, and the way back picks RGB32, not ARGB32.
    EXPECT_EQ(video_format(ChannelFormat::RGB32)->code, SubtypeCode::RGB32);
    // Unlike an unknown subtype code, an unknown channel format has no fallback: the lookup gives
    // null and the frame size is 0.
    EXPECT_EQ(video_format(ChannelFormat(7)), nullptr);
    EXPECT_EQ(frame_bytes(ChannelFormat(7), 1920, 1080), 0u);
    EXPECT_EQ(video_format_named(L"I420"), nullptr);
}

TEST(MediaTypes, FrameIntervalAndBitRateUse64Bits) {
    // Intervals are in units of 100 ns and are rounded down: 10^7 / 60 is 166666.67 and becomes
    // 166666.
    EXPECT_EQ(frame_interval(60, 1), 166666);
    EXPECT_EQ(frame_interval(30, 1), 333333);
    EXPECT_EQ(frame_interval(30000, 1001), 333666);
    // A zero numerator gives one second per frame and no division by zero.
    EXPECT_EQ(frame_interval(0, 1), 10'000'000);
    // The product 4 × 10^9 × 10^7 needs 64 bits. frame_interval does not limit its result; the
    // limit of 10^9 is applied by make_video_type_info.
    EXPECT_EQ(frame_interval(1, 4'000'000'000u), 40'000'000'000'000'000);
    // 3840 × 2160 RGB32 at 60/1 is about 3.98 Gbit/s × 2: beyond the field.
    const auto uhd = make_video_type_info(SubtypeCode::RGB32, 3840, 2160, 166666);
    ASSERT_TRUE(uhd);
    // A frame of 33177600 bytes at this interval needs far more bits per second than 32 bits can
    // hold. The field is set to its maximum and does not wrap to a small, plausible rate.
    EXPECT_EQ(uhd->vih.dwBitRate, UINT32_MAX);
}

TEST(MediaTypes, MakeRefusesValuesWithoutAType) {
    struct Case {
        const char* what;
        SubtypeCode code;
        int32_t w, h;
        int64_t avg;
    };
    // The last case has 65536 × 65536 = 2^32 pixels, a product that would wrap to 0 in 32-bit
    // arithmetic.
    const Case cases[] = {
        {"reserved I420 code", SubtypeCode(200), 640, 480, 333333},
        {"zero width", SubtypeCode::RGB32, 0, 480, 333333},
        {"negative height", SubtypeCode::RGB32, 640, -480, 333333},
        {"zero interval", SubtypeCode::NV12, 640, 480, 0},
        {"interval above 10^9", SubtypeCode::NV12, 640, 480, 1'000'000'001},
        {"too many pixels", SubtypeCode::RGB32, 65536, 65536, 333333},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(make_video_type_info(c.code, c.w, c.h, c.avg).has_value()) << c.what;
    }
    // Both ends of the accepted range are inclusive: a 1 × 1 frame, and an interval of exactly
    // 10^9.
    EXPECT_TRUE(make_video_type_info(SubtypeCode::RGB32, 1, 1, 1'000'000'000).has_value());
}

TEST(MediaTypes, ParserRefusesMalformedRequests) {
    struct Case {
        const char* what;
        // Applied to a type that has just parsed, so a refusal afterwards comes from this change.
        std::function<void(TypeUnderTest&)> spoil;
        SubtypeCode code = SubtypeCode::NV12;
    };
    const Guid i420 = fourcc_guid(fourcc('I', '4', '2', '0'));
    const std::vector<Case> cases = {
        {"wrong major type", [](TypeUnderTest& t) { t.fields.majortype = fourcc_guid(fourcc('a', 'u', 'd', 's')); }},
        {"wrong format type", [](TypeUnderTest& t) { t.fields.formattype = kSubtypeRgb32; }},
        {"null format block", [](TypeUnderTest& t) { t.block.clear(); }},
        {"format block of 87 bytes", [](TypeUnderTest& t) { t.fields.cbFormat = 87; }},
        {"format block above 4096 bytes",
         [](TypeUnderTest& t) {
             // The block really grows to the stated 4097 bytes, so the case tests the upper limit
             // without a length that overstates the buffer.
             t.block.resize(4097);
             t.fields.cbFormat = 4097;
         }},
        {"temporal compression", [](TypeUnderTest& t) { t.fields.bTemporalCompression = 1; }},
        {"pUnk given", [](TypeUnderTest& t) { t.fields.pUnk = &t; }},
        {"unknown subtype", [i420](TypeUnderTest& t) { t.fields.subtype = i420; }},
        {"biSize 44", [](TypeUnderTest& t) { t.vih().bmiHeader.biSize = 44; }},
        {"zero width", [](TypeUnderTest& t) { t.vih().bmiHeader.biWidth = 0; }},
        {"top-down height", [](TypeUnderTest& t) { t.vih().bmiHeader.biHeight = -1080; }},
        {"zero interval", [](TypeUnderTest& t) { t.vih().AvgTimePerFrame = 0; }},
        {"interval above 10^9", [](TypeUnderTest& t) { t.vih().AvgTimePerFrame = 1'000'000'001; }},
        {"NV12 with 16 bits", [](TypeUnderTest& t) { t.vih().bmiHeader.biBitCount = 16; }},
        {"three planes", [](TypeUnderTest& t) { t.vih().bmiHeader.biPlanes = 3; }},
        {"NV12 with YUY2 compression", [](TypeUnderTest& t) { t.vih().bmiHeader.biCompression = kCompressionYuy2; }},
        {"NV12 with BI_RGB", [](TypeUnderTest& t) { t.vih().bmiHeader.biCompression = 0; }},
        {"NV12 odd width",
         [](TypeUnderTest& t) {
             // The sizes and rectangles are cleared because they still describe 1920 × 1080. Left
             // alone, they would disagree with the new width and could cause the refusal in place
             // of the odd number.
             t.vih().bmiHeader.biWidth = 1919;
             t.vih().bmiHeader.biSizeImage = 0;
             t.fields.lSampleSize = 0;
             t.vih().rcSource = t.vih().rcTarget = {};
         }},
        {"NV12 odd height",
         [](TypeUnderTest& t) {
             // NV12 shares chroma samples between two rows as well as two columns, so its height
             // must be even too.
             t.vih().bmiHeader.biHeight = 1079;
             t.vih().bmiHeader.biSizeImage = 0;
             t.fields.lSampleSize = 0;
             t.vih().rcSource = t.vih().rcTarget = {};
         }},
        {"biSizeImage that disagrees", [](TypeUnderTest& t) { t.vih().bmiHeader.biSizeImage += 1; }},
        {"lSampleSize that disagrees", [](TypeUnderTest& t) { t.fields.lSampleSize = 4; }},
        {"partial rcSource", [](TypeUnderTest& t) { t.vih().rcSource.right = 960; }},
        {"offset rcTarget", [](TypeUnderTest& t) { t.vih().rcTarget.left = 1; }},
        {"frame above 2 GiB",
         [](TypeUnderTest& t) {
             // Both sides are even, so only the size is at fault: 40000 × 40000 × 3 / 2 is
             // 2400000000 bytes, above 2^31 = 2147483648.
             t.vih().bmiHeader.biWidth = 40000;
             t.vih().bmiHeader.biHeight = 40000;
             t.vih().bmiHeader.biSizeImage = 0;
             t.fields.lSampleSize = 0;
             t.vih().rcSource = t.vih().rcTarget = {};
         }},
        {"YUY2 odd width",
         [](TypeUnderTest& t) {
             // YUY2 stores pixels in horizontal pairs, so an odd width cannot be stored.
             t.vih().bmiHeader.biWidth = 1279;
             t.vih().bmiHeader.biSizeImage = 0;
             t.fields.lSampleSize = 0;
             t.vih().rcSource = t.vih().rcTarget = {};
         },
         SubtypeCode::YUY2},
        {"RGB32 with 24 bits", [](TypeUnderTest& t) { t.vih().bmiHeader.biBitCount = 24; }, SubtypeCode::RGB32},
        {"RGB32 with two planes", [](TypeUnderTest& t) { t.vih().bmiHeader.biPlanes = 2; }, SubtypeCode::RGB32},
        {"RGB32 with the ARGB code", [](TypeUnderTest& t) { t.vih().bmiHeader.biCompression = kCompressionArgb32; },
         SubtypeCode::RGB32},
    };
    for (const Case& c : cases) {
        TypeUnderTest t =
            c.code == SubtypeCode::YUY2 ? built(c.code, 1280, 720, 333333) : built(c.code, 1920, 1080, 166666);
        // get() is called again after the change, because spoil may replace the block or its
        // length.
        ASSERT_TRUE(parse_video_media_type(t.get())) << "baseline for " << c.what;
        c.spoil(t);
        EXPECT_FALSE(parse_video_media_type(t.get()).has_value()) << c.what;
    }
}

TEST(MediaTypes, ParserAcceptsTheLenientForms) {
    struct Case {
        const char* what;
        SubtypeCode code;
        std::function<void(TypeUnderTest&)> adjust;
    };
    // These forms depart from what built makes but must still be accepted. Tightening the parser
    // so that one of them fails would refuse types that the tests promise to take.
    const std::vector<Case> cases = {
        {"RGB32 with code RGB4", SubtypeCode::RGB32,
         [](TypeUnderTest& t) { t.vih().bmiHeader.biCompression = 0x34424752; }},
        {"ARGB32 with code ARGB", SubtypeCode::ARGB32,
         [](TypeUnderTest& t) { t.vih().bmiHeader.biCompression = 0x42475241; }},
        {"NV12 with two planes", SubtypeCode::NV12, [](TypeUnderTest& t) { t.vih().bmiHeader.biPlanes = 2; }},
        {"sizes left 0", SubtypeCode::YUY2,
         [](TypeUnderTest& t) {
             // Zero means the size was not stated. A size that is stated has to agree with the
             // computed frame size.
             t.vih().bmiHeader.biSizeImage = 0;
             t.fields.lSampleSize = 0;
         }},
        {"empty rectangles", SubtypeCode::NV12, [](TypeUnderTest& t) { t.vih().rcSource = t.vih().rcTarget = {}; }},
        {"4096-byte format block", SubtypeCode::RGB32,
         [](TypeUnderTest& t) {
             // 4096 is the largest accepted block, one byte below the refused case. Bytes after
             // the 88-byte header are allowed.
             t.block.resize(4096);
             t.fields.cbFormat = 4096;
         }},
        {"odd RGB32 size", SubtypeCode::RGB32,
         [](TypeUnderTest& t) {
             // RGB32 has no shared chroma, so odd sides are fine. The sizes and rectangles are
             // cleared because they describe 1280 × 720.
             t.vih().bmiHeader.biWidth = 1365;
             t.vih().bmiHeader.biHeight = 767;
             t.vih().bmiHeader.biSizeImage = 0;
             t.fields.lSampleSize = 0;
             t.vih().rcSource = t.vih().rcTarget = {};
         }},
    };
    for (const Case& c : cases) {
        TypeUnderTest t = built(c.code, 1280, 720, 333333);
        c.adjust(t);
        const auto info = parse_video_media_type(t.get());
        ASSERT_TRUE(info.has_value()) << c.what;
        EXPECT_EQ(info->subtype, c.code) << c.what;
    }
}

TEST(MediaTypes, UnalignedFormatBlockIsRead) {
    TypeUnderTest t = built(SubtypeCode::YUY2, 640, 480, 333333);
    // One spare byte lets the header start one byte into the buffer, off the alignment its 64-bit
    // interval field normally has. The parser therefore cannot rely on the caller's block being
    // aligned.
    std::vector<uint8_t> shifted(sizeof(VideoInfoHeader) + 1);
    std::memcpy(shifted.data() + 1, t.block.data(), sizeof(VideoInfoHeader));
    MediaTypeFields f = t.get();
    f.pbFormat = shifted.data() + 1;
    const auto info = parse_video_media_type(f);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->frameBytes, 640u * 480 * 2);
}

TEST(MediaTypes, OfferedMatchToleratesOneUnitOfInterval) {
    const auto offered = make_video_type_info(SubtypeCode::RGB32, 1920, 1080, 166666);
    // One unit either way covers rounding: 60 frames per second is 166666.67 units, which one
    // program cuts to 166666 and another rounds to 166667.
    for (int64_t avg : {166665, 166666, 166667}) {
        EXPECT_TRUE(same_offered_format(*offered, *make_video_type_info(SubtypeCode::RGB32, 1920, 1080, avg))) << avg;
    }
    // Two units away is already a different format. The next two checks show that subtype and
    // height get no tolerance.
    EXPECT_FALSE(same_offered_format(*offered, *make_video_type_info(SubtypeCode::RGB32, 1920, 1080, 166668)));
    EXPECT_FALSE(same_offered_format(*offered, *make_video_type_info(SubtypeCode::ARGB32, 1920, 1080, 166666)));
    EXPECT_FALSE(same_offered_format(*offered, *make_video_type_info(SubtypeCode::RGB32, 1920, 1088, 166666)));
}

TEST(MediaTypes, AcceptedTypeIsNormalised) {
    TypeUnderTest nv12 = built(SubtypeCode::NV12, 1280, 720, 333333);
    nv12.vih().bmiHeader.biPlanes = 2;
    nv12.vih().bmiHeader.biSizeImage = 0;
    auto info = parse_video_media_type(nv12.get());
    ASSERT_TRUE(info);
    // Uses the frame size that parsing computed, so parsing has to come first. biSizeImage goes
    // from 0 to 1382400, and the NV12 compression code stays.
    normalise_video_info(nv12.vih(), *info);
    EXPECT_EQ(nv12.vih().bmiHeader.biPlanes, 1);
    EXPECT_EQ(nv12.vih().bmiHeader.biSizeImage, 1280u * 720 * 3 / 2);
    EXPECT_EQ(nv12.vih().bmiHeader.biCompression, kCompressionNv12);

    TypeUnderTest rgb = built(SubtypeCode::RGB32, 1280, 720, 333333);
    // The parser accepts this code for RGB32, but the normalised header holds 0, so later readers
    // see a single form.
    rgb.vih().bmiHeader.biCompression = kCompressionRgb32;
    info = parse_video_media_type(rgb.get());
    ASSERT_TRUE(info);
    normalise_video_info(rgb.vih(), *info);
    EXPECT_EQ(rgb.vih().bmiHeader.biCompression, 0u);
}

}  // namespace
}  // namespace qz
