// The pass's BGRA to NV12 arithmetic: hand-computed values through the
// reference and the fast path, the pass's edge clamps, and the fast path
// equal to the reference on random frames.
#include "filter/convert/bgra_to_nv12_flattened.h"
#include "filter/convert/tests/bgra_to_nv12_cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace qz {
namespace {

using namespace nv12_cases;

// Each case fills a 2 x 2 block with one colour, so the block's mean is that colour and one Cb and
// Cr per case are enough.
TEST(BgraToNv12Flattened, HandComputedValuesThroughBothPaths) {
    for (BgraEncoding e : {kFull, kLimited, kStraight, kLimitedStraight}) {
        const std::vector<const Case*> cases = cases_of(e);
        ASSERT_FALSE(cases.empty());
        // Each case takes two columns, so every case appears and the last pair wraps round the
        // list. The nine kFull cases give 18 + 2 = 20 pixels, the tenth block being case 0 again;
        // the single kLimitedStraight case gives 16 + 2 = 18.
        const int width = int(std::max<size_t>(16, cases.size() * 2)) + 2;  // and a tail, for the fast path's kernel
        const std::vector<uint8_t> f = frame_of(cases, width);
        for (auto convert : {bgra_to_nv12_flattened, bgra_to_nv12_flattened_reference}) {
            std::vector<uint8_t> y(size_t(width) * 2), uv(static_cast<size_t>(width));
            ASSERT_TRUE(convert(f.data(), width * 4, y.data(), width, uv.data(), width, width, 2, e));
            for (int x = 0; x < width; x += 2) {
                const Case& c = *cases[size_t(x / 2) % cases.size()];
                EXPECT_EQ(y[x], c.y) << c.what;
                EXPECT_EQ(y[width + x + 1], c.y) << c.what;
                EXPECT_EQ(uv[x], c.cb) << c.what;
                EXPECT_EQ(uv[x + 1], c.cr) << c.what;
            }
        }
    }
}

TEST(BgraToNv12Flattened, PassTexelsRepeatTheRightEdge) {
    // Width 1918: the last texel of a row covers pixels 1916..1919.
    const int w = 1918, h = 2, rowBytes = 1920;
    std::mt19937 rng(7);
    std::vector<uint8_t> src(size_t(w) * h * 4);
    for (auto& b : src) b = uint8_t(rng());
    // Two luma rows, then one chroma row, in one buffer. Each is (1918 + 3) / 4 * 4 = 1920 bytes,
    // two more than the picture is wide.
    std::vector<uint8_t> texels(size_t(rowBytes) * 3);
    ASSERT_TRUE(bgra_to_nv12_pass_texels_reference(src.data(), w * 4, texels.data(), rowBytes, w, h, kFull));
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &texels[size_t(y) * rowBytes];
        EXPECT_EQ(row[1918], row[1917]) << "luma padding repeats the last pixel";
        EXPECT_EQ(row[1919], row[1917]);
    }
    const uint8_t* uv = &texels[size_t(h) * rowBytes];
    // Chroma clamps the left column of its block to width - 2, not to the last pixel: min(1918,
    // 1916) = 1916. The padding therefore repeats a whole Cb, Cr pair, where luma repeats a single
    // byte.
    EXPECT_EQ(uv[1918], uv[1916]) << "chroma at 1918 is clamped to the pair at 1916";
    EXPECT_EQ(uv[1919], uv[1917]);
    // The NV12 frame is the first 1918 bytes of each row.
    std::vector<uint8_t> y(size_t(w) * h), c(static_cast<size_t>(w));
    ASSERT_TRUE(bgra_to_nv12_flattened(src.data(), w * 4, y.data(), w, c.data(), w, w, h, kFull));
    for (int r = 0; r < h; ++r) EXPECT_EQ(0, std::memcmp(&y[size_t(r) * w], &texels[size_t(r) * rowBytes], w));
    EXPECT_EQ(0, std::memcmp(c.data(), uv, w));

    // An odd width: the last chroma pair comes from the last two pixels.
    const int ow = 5;
    // Five pixels need three chroma pairs, hence ow + 1 = 6 bytes. The third pair starts at p = 4
    // and is clamped to min(4, 3) = 3, so pixel 3 counts in both the second and the third pair.
    std::vector<uint8_t> oy(size_t(ow) * 2), ouv(ow + 1);
    ASSERT_TRUE(bgra_to_nv12_flattened_reference(src.data(), ow * 4, oy.data(), ow, ouv.data(), ow + 1, ow, 2, kFull));
    uint8_t cb = 0, cr = 0;
    // The front of src is reread as a packed picture five pixels wide, so its second row starts at
    // pixel ow.
    pass_chroma_reference(&src[3 * 4], &src[4 * 4], &src[(ow + 3) * 4], &src[(ow + 4) * 4], kFull, &cb, &cr);
    EXPECT_EQ(ouv[4], cb);
    EXPECT_EQ(ouv[5], cr);
}

TEST(BgraToNv12Flattened, RefusesWhatItCannotCarry) {
    uint8_t src[64] = {}, y[16], uv[16];
    for (auto convert : {bgra_to_nv12_flattened, bgra_to_nv12_flattened_reference}) {
        // A chroma block needs the columns x and x + 1, so width 1 is refused while odd widths
        // from 3 up are accepted.
        EXPECT_FALSE(convert(src, 8, y, 2, uv, 2, 1, 2, kFull)) << "width 1";
        EXPECT_FALSE(convert(src, 8, y, 2, uv, 2, 2, 3, kFull)) << "odd height";
        EXPECT_FALSE(convert(src, 8, y, 2, uv, 2, 2, 0, kFull)) << "no rows";
        EXPECT_FALSE(convert(nullptr, 8, y, 2, uv, 2, 2, 2, kFull));
        EXPECT_FALSE(convert(src, 8, y, 2, nullptr, 2, 2, 2, kFull));
    }
}

// Random frames at odd offsets, widths and strides, top-down and bottom-up,
// every encoding: the fast path writes exactly the reference's bytes and
// nothing beyond the planes' rows.
TEST(BgraToNv12Flattened, FastPathEqualsReferenceOnRandomFrames) {
    std::mt19937 rng(2024);
    const int widths[] = {2, 3, 15, 16, 17, 31, 32, 33, 47, 250, 1918};
    for (BgraEncoding e : {kFull, kLimited, kStraight, kLimitedStraight}) {
        for (int w : widths) {
            for (int h : {2, 6, -4}) {
                const int rows = std::abs(h);
                const int offset = int(rng() % 4) + 1;      // misaligned source
                const int stride = w * 4 + int(rng() % 9);  // padded rows
                // src + offset is the lowest row in memory for either sign of h, so the same size
                // serves top-down and bottom-up reading.
                std::vector<uint8_t> src(size_t(stride) * rows + offset + 8);
                for (auto& b : src) b = uint8_t(rng());
                // An odd width writes w + 1 chroma bytes, one more than its luma row, so uvs
                // leaves 4 spare bytes for odd w and 5 for even w.
                const int ys = w + 3, uvs = w + 5;  // destination strides with slack
                // Both paths start from the same fill, so comparing whole vectors covers the slack
                // as well as the picture.
                std::vector<uint8_t> y1(size_t(ys) * rows, 0xA5), uv1(size_t(uvs) * rows / 2, 0xA5);
                std::vector<uint8_t> y2 = y1, uv2 = uv1;
                ASSERT_TRUE(
                    bgra_to_nv12_flattened(src.data() + offset, stride, y1.data(), ys, uv1.data(), uvs, w, h, e));
                ASSERT_TRUE(bgra_to_nv12_flattened_reference(src.data() + offset, stride, y2.data(), ys, uv2.data(),
                                                             uvs, w, h, e));
                ASSERT_EQ(y1, y2) << "luma w=" << w << " h=" << h << " limited=" << e.limitedRange
                                  << " straight=" << e.straightAlpha;
                ASSERT_EQ(uv1, uv2) << "chroma w=" << w << " h=" << h << " limited=" << e.limitedRange
                                    << " straight=" << e.straightAlpha;
                const int uvBytes = (w + 1) / 2 * 2;
                // Equality alone would miss a stray write made alike by both paths; checking the
                // slack for the fill value shows it.
                for (int r = 0; r < rows; ++r)
                    for (int x = w; x < ys; ++x) ASSERT_EQ(y1[size_t(r) * ys + x], 0xA5);
                for (int r = 0; r < rows / 2; ++r)
                    for (int x = uvBytes; x < uvs; ++x) ASSERT_EQ(uv1[size_t(r) * uvs + x], 0xA5);
            }
        }
    }
}

TEST(BgraToNv12Flattened, NegativeHeightReadsBottomUp) {
    const int w = 32, h = 4;
    std::mt19937 rng(5);
    std::vector<uint8_t> src(size_t(w) * h * 4), flipped(src.size());
    for (auto& b : src) b = uint8_t(rng());
    // Row 0 goes to row 3 and row 1 to row 2, so reading flipped with -h brings back the row order
    // of src.
    for (int r = 0; r < h; ++r) std::memcpy(&flipped[size_t(h - 1 - r) * w * 4], &src[size_t(r) * w * 4], w * 4);
    std::vector<uint8_t> y1(w * h), uv1(w * h / 2), y2(w * h), uv2(w * h / 2);
    ASSERT_TRUE(bgra_to_nv12_flattened(src.data(), w * 4, y1.data(), w, uv1.data(), w, w, h, kStraight));
    ASSERT_TRUE(bgra_to_nv12_flattened(flipped.data(), w * 4, y2.data(), w, uv2.data(), w, w, -h, kStraight));
    EXPECT_EQ(y1, y2);
    EXPECT_EQ(uv1, uv2);
}

}  // namespace
}  // namespace qz
