#include "filter/readback/intake_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qz::readback {
namespace {

ChannelHeader valid(uint32_t format, uint32_t w, uint32_t h, uint32_t fn = 30, uint32_t fd = 1) {
    ChannelHeader c;
    std::memset(&c, 0, sizeof c);
    c.magic = kChannelMagic;
    c.version = kChannelVersion;
    c.size = kChannelHeaderSize;
    c.formatKind = format;
    c.instanceIndex = 1;
    c.width = w;
    c.height = h;
    c.fpsNumerator = fn;
    c.fpsDenominator = fd;
    return c;
}

TEST(IntakeFrames, HeaderGeometryFallsBackOnAnythingInvalid) {
    const HeaderGeometry fallback{};
    const HeaderGeometry hd{1280, 720, 30, 1};
    struct Case {
        const char* what;
        std::optional<ChannelHeader> h;
        uint32_t format;
        HeaderGeometry want;
    } cases[] = {
        {"nv12 ok", valid(2, 1280, 720), 2, hd},
        {"yuy2 ok", valid(3, 1280, 720), 3, hd},
        {"rgb odd ok", valid(1, 1279, 719), 1, {1279, 719, 30, 1}},
        {"missing", std::nullopt, 2, fallback},
        {"nv12 odd height", valid(2, 1280, 719), 2, fallback},
        {"nv12 odd width", valid(2, 1279, 720), 2, fallback},
        {"yuy2 odd height ok", valid(3, 1280, 719), 3, {1280, 719, 30, 1}},
        {"yuy2 odd width", valid(3, 1279, 720), 3, fallback},
        {"too small", valid(2, 14, 720), 2, fallback},
        {"too large", valid(2, 8194, 720), 2, fallback},
        {"other format", valid(3, 1280, 720), 2, fallback},
        {"zero rate", valid(2, 1280, 720, 0, 0), 2, {1280, 720, 60, 1}},
    };
    for (auto& c : cases) EXPECT_EQ(header_geometry(c.h, c.format, 1), c.want) << c.what;
    EXPECT_EQ(header_geometry(valid(2, 1280, 720), 2, 0), fallback);  // another camera
}

TEST(IntakeFrames, TextureChecks) {
    EXPECT_TRUE(texture_matches(2, kDxgiNV12, 1280, 720, 1280, 720));
    EXPECT_FALSE(texture_matches(2, kDxgiRGBA8Unorm, 1280, 720, 1280, 720));
    EXPECT_FALSE(texture_matches(2, kDxgiNV12, 1280, 720, 1920, 1080));
    EXPECT_TRUE(texture_matches(3, kDxgiRGBA8Unorm, 640, 720, 1280, 720));
    EXPECT_TRUE(texture_matches(3, kDxgiRGBA8UnormSrgb, 640, 720, 1280, 720));
    EXPECT_FALSE(texture_matches(3, kDxgiRGBA8Unorm, 1280, 720, 1280, 720));  // not half the width
    EXPECT_FALSE(texture_matches(3, 87, 640, 720, 1280, 720));
}

TEST(IntakeFrames, CopiesPitchedRowsTightly) {
    const uint32_t w = 16, h = 4;
    const uint64_t pitch = 32;
    std::vector<uint8_t> src(pitch * h * 3 / 2);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> dst(frame_bytes(2, w, h), 0xEE);
    ASSERT_TRUE(copy_mapped_frame(2, w, h, src.data(), pitch, src.size(), dst.data()));
    for (uint32_t r = 0; r < h * 3 / 2; ++r)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(dst[r * w + x], src[r * pitch + x]) << r << "," << x;
    // YUY2 rows are 2 * width bytes.
    std::vector<uint8_t> y(frame_bytes(3, w, h));
    std::vector<uint8_t> ysrc(pitch * h);
    ASSERT_TRUE(copy_mapped_frame(3, w, h, ysrc.data(), pitch, ysrc.size(), y.data()));
    // A pitch below the row, or a mapping too short, is refused.
    EXPECT_FALSE(copy_mapped_frame(3, w, h, ysrc.data(), 16, ysrc.size(), y.data()));
    EXPECT_FALSE(copy_mapped_frame(2, w, h, src.data(), pitch, src.size() - pitch, dst.data()));
    EXPECT_FALSE(copy_mapped_frame(2, w, h, src.data(), UINT64_MAX / 2, src.size(), dst.data()));
}

TEST(IntakeFrames, FrameBytes) {
    EXPECT_EQ(frame_bytes(1, 1920, 1080), 8294400u);
    EXPECT_EQ(frame_bytes(2, 1920, 1080), 3110400u);
    EXPECT_EQ(frame_bytes(3, 1920, 1080), 4147200u);
    EXPECT_EQ(frame_bytes(7, 1920, 1080), 0u);
}

}  // namespace
}  // namespace qz::readback
