// Capture tool conversion: flips RGB samples, BT.709 limited YUV to BGRA.
#include "filter/tools/frame_to_bgra.h"

#include <gtest/gtest.h>

using namespace qz::capture;
using qz::SubtypeCode;

TEST(FrameToBgra, RgbRowsAreFlippedAndOpaque) {
    // 1 × 2 RGB32: memory row 0 is the bottom row.
    std::vector<uint8_t> s{1, 2, 3, 0, 4, 5, 6, 0};
    // Flipping puts source bytes 4, 5, 6 first. RGB32's fourth byte is 0 in the input but comes
    // out as 255, since that format carries no alpha.
    auto out = frame_to_bgra(SubtypeCode::RGB32, s, 1, 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{4, 5, 6, 255, 1, 2, 3, 255}));
    // ARGB32 keeps its own fourth byte, so the same samples give alpha 0 here.
    auto argb = frame_to_bgra(SubtypeCode::ARGB32, s, 1, 2);
    EXPECT_EQ(argb[3], 0);
}

TEST(FrameToBgra, YuvLimitedRangeToRgb) {
    struct Case {
        uint8_t y, u, v, b, g, r;
    };
    // With neutral chroma (128) the result is grey and depends on luma alone: 16 maps to 0, 235 to
    // 255, and 126 to (126 - 16) * 255 / 219, about 128.
    const Case cases[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128}};
    for (const Case& c : cases) {
        std::vector<uint8_t> nv12{c.y, c.y, c.y, c.y, c.u, c.v};
        auto a = frame_to_bgra(SubtypeCode::NV12, nv12, 2, 2);
        ASSERT_EQ(a.size(), 16u);
        EXPECT_EQ(a[0], c.b);
        EXPECT_EQ(a[1], c.g);
        EXPECT_EQ(a[2], c.r);
        EXPECT_EQ(a[15], 255);
        // YUY2 packs two pixels as Y U Y V; the same colour must give the same first pixel as
        // NV12.
        std::vector<uint8_t> yuy2{c.y, c.u, c.y, c.v};
        auto b = frame_to_bgra(SubtypeCode::YUY2, yuy2, 2, 1);
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), std::vector<uint8_t>(a.begin(), a.begin() + 4));
    }
}

TEST(FrameToBgra, RefusesWrongSizes) {
    EXPECT_TRUE(frame_to_bgra(SubtypeCode::NV12, std::vector<uint8_t>(6), 3, 2).empty());
    EXPECT_TRUE(frame_to_bgra(SubtypeCode::RGB32, std::vector<uint8_t>(7), 1, 2).empty());
    // Six bytes are exactly 3 * 1 * 2, so it is the odd width that is refused: YUY2 pixels come in
    // pairs.
    EXPECT_TRUE(frame_to_bgra(SubtypeCode::YUY2, std::vector<uint8_t>(6), 3, 1).empty());
}
