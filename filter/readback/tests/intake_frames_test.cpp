/*
 * Checks the pure helpers between a shared header and a relay frame: the geometry taken from the
 * header, the match of a texture to it, the copy of a mapped frame into tight rows, and the frame
 * size in bytes. Each helper is called directly with made-up values, with no device and no shared
 * objects. Refusals are tested beside accepted input that differs in little, so that a single
 * property decides the result.
 */
#include "filter/readback/intake_frames.h"

#include "filter/media/media_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qz::readback {
namespace {

constexpr ChannelFormat kRgb32 = ChannelFormat::RGB32, kNv12 = ChannelFormat::NV12, kYuy2 = ChannelFormat::YUY2;

// Builds a header for camera index 1 that passes the checks; the rows below spoil one property at
// a time through the arguments.
ChannelHeader valid(ChannelFormat format, uint32_t w, uint32_t h, uint32_t fn = 30, uint32_t fd = 1) {
    ChannelHeader c;
    std::memset(&c, 0, sizeof c);
    c.magic = kChannelMagic;
    c.version = kChannelVersion;
    c.size = kChannelHeaderSize;
    c.formatKind = static_cast<uint32_t>(format);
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
    // Parity follows the chroma layout: NV12 needs an even width and height, YUY2 only an even
    // width, RGB32 neither. The widths 14 and 8194 are even, so they fail on the size limits and
    // not on parity. A 0/0 rate keeps the header's size and only replaces the rate with 60/1.
    struct Case {
        const char* what;
        std::optional<ChannelHeader> h;
        ChannelFormat format;
        HeaderGeometry want;
    } cases[] = {
        {"nv12 ok", valid(kNv12, 1280, 720), kNv12, hd},
        {"yuy2 ok", valid(kYuy2, 1280, 720), kYuy2, hd},
        {"rgb odd ok", valid(kRgb32, 1279, 719), kRgb32, {1279, 719, 30, 1}},
        {"missing", std::nullopt, kNv12, fallback},
        {"nv12 odd height", valid(kNv12, 1280, 719), kNv12, fallback},
        {"nv12 odd width", valid(kNv12, 1279, 720), kNv12, fallback},
        {"yuy2 odd height ok", valid(kYuy2, 1280, 719), kYuy2, {1280, 719, 30, 1}},
        {"yuy2 odd width", valid(kYuy2, 1279, 720), kYuy2, fallback},
        {"too small", valid(kNv12, 14, 720), kNv12, fallback},
        {"too large", valid(kNv12, 8194, 720), kNv12, fallback},
        {"other format", valid(kYuy2, 1280, 720), kNv12, fallback},
        {"zero rate", valid(kNv12, 1280, 720, 0, 0), kNv12, {1280, 720, 60, 1}},
    };
    for (auto& c : cases) EXPECT_EQ(header_geometry(c.h, c.format, 1), c.want) << c.what;
    // The header carries index 1 and camera 0 is asked for, so a good header still gives the
    // fallback.
    EXPECT_EQ(header_geometry(valid(kNv12, 1280, 720), kNv12, 0), fallback);  // another camera
}

TEST(IntakeFrames, TextureChecks) {
    EXPECT_TRUE(texture_matches(kNv12, dxgi_format::NV12, 1280, 720, 1280, 720));
    EXPECT_FALSE(texture_matches(kNv12, dxgi_format::R8G8B8A8_UNORM, 1280, 720, 1280, 720));
    EXPECT_FALSE(texture_matches(kNv12, dxgi_format::NV12, 1280, 720, 1920, 1080));
    // A YUY2 frame travels in a four-byte RGBA texture with two pixels to a texel, so a 1280 wide
    // frame needs a texture 640 wide.
    EXPECT_TRUE(texture_matches(kYuy2, dxgi_format::R8G8B8A8_UNORM, 640, 720, 1280, 720));
    EXPECT_TRUE(texture_matches(kYuy2, dxgi_format::R8G8B8A8_UNORM_SRGB, 640, 720, 1280, 720));
    EXPECT_FALSE(texture_matches(kYuy2, dxgi_format::R8G8B8A8_UNORM, 1280, 720, 1280, 720));  // not half the width
    EXPECT_FALSE(texture_matches(kYuy2, dxgi_format::B8G8R8A8_UNORM, 640, 720, 1280, 720));
}

TEST(IntakeFrames, CopiesPitchedRowsTightly) {
    const uint32_t w = 16, h = 4;
    // Twice the 16 byte NV12 row, so 16 bytes of padding follow each row and must not reach the
    // destination.
    const uint64_t pitch = 32;
    // 32 * 4 * 3 / 2 = 192 bytes, filled with 0 to 191. The values are all different, so a row
    // taken from the wrong place shows. The 0xEE (238) in the destination is outside that range
    // and shows a byte left unwritten.
    std::vector<uint8_t> src(pitch * h * 3 / 2);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> dst(frame_bytes(kNv12, w, h), 0xEE);
    ASSERT_TRUE(copy_mapped_frame(kNv12, w, h, src.data(), pitch, src.size(), dst.data()));
    // Six rows: four of luma and two of interleaved chroma. Row 5, byte 3 is read at 5 * 32 + 3 =
    // 163 and must land at 5 * 16 + 3 = 83.
    for (uint32_t r = 0; r < h * 3 / 2; ++r)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(dst[r * w + x], src[r * pitch + x]) << r << "," << x;
    // YUY2 rows are 2 * width bytes.
    std::vector<uint8_t> y(frame_bytes(kYuy2, w, h));
    std::vector<uint8_t> ysrc(pitch * h);
    ASSERT_TRUE(copy_mapped_frame(kYuy2, w, h, ysrc.data(), pitch, ysrc.size(), y.data()));
    // A pitch below the row, or a mapping too short, is refused.
    EXPECT_FALSE(copy_mapped_frame(kYuy2, w, h, ysrc.data(), 16, ysrc.size(), y.data()));
    // 192 - 32 = 160 bytes: the mapping ends one pitch early, before the last chroma row.
    EXPECT_FALSE(copy_mapped_frame(kNv12, w, h, src.data(), pitch, src.size() - pitch, dst.data()));
    // This pitch times six rows does not fit in 64 bits; the size check must refuse it and not
    // rely on the wrapped product.
    EXPECT_FALSE(copy_mapped_frame(kNv12, w, h, src.data(), UINT64_MAX / 2, src.size(), dst.data()));
}

TEST(IntakeFrames, FrameBytes) {
    // 1920 * 1080 = 2073600 pixels at 4 bytes for RGB32, 1.5 for NV12 and 2 for YUY2.
    EXPECT_EQ(frame_bytes(kRgb32, 1920, 1080), 8294400u);
    EXPECT_EQ(frame_bytes(kNv12, 1920, 1080), 3110400u);
    EXPECT_EQ(frame_bytes(kYuy2, 1920, 1080), 4147200u);
    // A value outside the known formats gives size 0.
    EXPECT_EQ(frame_bytes(ChannelFormat(7), 1920, 1080), 0u);
}

}  // namespace
}  // namespace qz::readback
