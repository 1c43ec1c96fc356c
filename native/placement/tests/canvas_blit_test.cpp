#include "native/placement/bgra_image.h"
#include "native/placement/canvas_blit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

uint32_t pixel(const std::vector<uint8_t>& buf, size_t pitch, int x, int y) {
    uint32_t v;
    std::memcpy(&v, buf.data() + size_t(y) * pitch + size_t(x) * 4, 4);
    return v;
}

TEST(CanvasBlit, PlacedPictureOverOpaqueBlackClippedAtTheEdges) {
    constexpr int W = 8, H = 6;
    constexpr size_t pitch = W * 4 + 12;  // a mapped texture's row pitch may be larger
    std::vector<uint8_t> buf(pitch * H, 0xCD);
    const CanvasPixels canvas{buf.data(), pitch, W, H};
    BgraImage img(4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t v = 0x80000000u | (y << 8) | x;  // half transparent, position coded in G and B
            std::memcpy(img.at(x, y), &v, 4);
        }
    const PlacedRect placed{-1, 3, 4, 4};  // one column cut on the left, one row at the bottom
    fill_opaque_black(canvas);
    const VisiblePart v = visible_part(placed, W, H);
    copy_visible(canvas, v, img.pixels.data(), img.pitch());

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x < 3 && y >= 3;
            const uint32_t want = inside ? 0x80000000u | (uint32_t(y - 3) << 8) | uint32_t(x + 1) : 0xFF000000u;
            EXPECT_EQ(pixel(buf, pitch, x, y), want) << x << "," << y;
        }
    // Bytes past each row's pixels are not touched.
    EXPECT_EQ(buf[W * 4], 0xCD);
}

TEST(CanvasBlit, TransparentPixelsLoseTheirColourOnly) {
    constexpr int W = 4, H = 1;
    std::vector<uint8_t> buf = {
        10, 200, 30, 0,    // green-ish colour under alpha 0
        10, 200, 30, 1,    // barely visible: kept
        10, 200, 30, 255,  // opaque: kept
        0,  0,   0,  0,
    };
    const CanvasPixels canvas{buf.data(), W * 4, W, H};
    clear_transparent_colour(canvas, visible_part({0, 0, 3, 1}, W, H));
    EXPECT_EQ(pixel(buf, W * 4, 0, 0), 0u);
    EXPECT_EQ(pixel(buf, W * 4, 1, 0), 0x011EC80Au);
    EXPECT_EQ(pixel(buf, W * 4, 2, 0), 0xFF1EC80Au);
}

}  // namespace
}  // namespace qz
