// The pixel conversions: known colours in both directions, strides and
// upside-down sources, and the entry points against their double-precision
// references byte for byte (the harness every faster path must pass).
#include "filter/convert/convert_from_bgra.h"
#include "filter/convert/convert_to_bgra.h"
#include "filter/convert/plane_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace qz {
namespace {

using Bgra = std::array<uint8_t, 4>;
// Bytes are in the order B, G, R, A, so red has its 255 in the third place.
constexpr Bgra kRed{0, 0, 255, 255};
constexpr Bgra kDark{255, 233, 225, 255};
constexpr Bgra kLight{254, 242, 237, 255};

TEST(ConvertFromBgra, KnownColoursAreBt709LimitedRange) {
    struct Case {
        const char* what;
        Bgra left, right;      // the two columns of a 2 × 2 picture
        uint8_t yl, yr, u, v;  // expected bytes
    };
    // Red beside black has columns that differ. U is (102.34 + 128) / 2 = 115.17 and V is (240 +
    // 128) / 2 = 184, while luma keeps 63 and 16 apart.
    const Case cases[] = {
        {"white", {255, 255, 255, 255}, {255, 255, 255, 255}, 235, 235, 128, 128},
        {"black", {0, 0, 0, 255}, {0, 0, 0, 255}, 16, 16, 128, 128},
        {"dark checker", kDark, kDark, 216, 216, 138, 124},
        {"light checker", kLight, kLight, 224, 224, 134, 125},
        {"saturated red", kRed, kRed, 63, 63, 102, 240},
        {"red beside black: chroma means", kRed, {0, 0, 0, 255}, 63, 16, 115, 184},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bgra;
        // Both rows are alike, so the mean over 2 × 2 pixels equals the mean over a pair. That
        // lets NV12 and YUY2 share the same expected u and v.
        for (int row = 0; row < 2; ++row) {
            bgra.insert(bgra.end(), c.left.begin(), c.left.end());
            bgra.insert(bgra.end(), c.right.begin(), c.right.end());
        }
        // A 2 × 2 picture takes 4 luma and 2 chroma bytes in NV12, and two rows of 4 bytes in
        // YUY2.
        std::vector<uint8_t> nv12(6), yuy2(8);
        // Luma and chroma share one buffer, with the chroma row starting right after the four luma
        // bytes.
        ASSERT_TRUE(bgra_to_nv12(bgra.data(), 8, nv12.data(), 2, nv12.data() + 4, 2, 2, 2));
        ASSERT_TRUE(bgra_to_yuy2(bgra.data(), 8, yuy2.data(), 4, 2, 2));
        EXPECT_EQ(nv12, (std::vector<uint8_t>{c.yl, c.yr, c.yl, c.yr, c.u, c.v}));
        EXPECT_EQ(yuy2, (std::vector<uint8_t>{c.yl, c.u, c.yr, c.v, c.yl, c.u, c.yr, c.v}));
    }
}

TEST(ConvertFromBgra, Rgb32IsOpaqueAndANegativeHeightTurnsItUpsideDown) {
    // 3 × 2 picture: top row 1, 2, 3; bottom row 4, 5, 6 (alpha 7).
    std::vector<uint8_t> bgra;
    // Equal channels make each pixel recognisable by its number, and alpha 7 shows whether the
    // conversion really overwrites it with 255.
    for (uint8_t v = 1; v <= 6; ++v) bgra.insert(bgra.end(), {v, v, v, 7});
    std::vector<uint8_t> out(24);
    ASSERT_TRUE(bgra_to_rgb32(bgra.data(), 12, out.data(), 12, 3, -2));
    EXPECT_EQ(out, (std::vector<uint8_t>{4, 4, 4, 255, 5, 5, 5, 255, 6, 6, 6, 255,
                                         1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}));
}

TEST(ConvertToBgra, YuvLimitedRangeToRgb) {
    struct Case {
        uint8_t y, u, v, b, g, r;
    };
    // Grey 126 gives (126 - 16) / 219 * 255 = 128.08, so 128. The red row does not come back
    // exactly because its YUV bytes were rounded: green works out near 0.58, which rounds to 1.
    const Case cases[] = {{16, 128, 128, 0, 0, 0},
                          {235, 128, 128, 255, 255, 255},
                          {126, 128, 128, 128, 128, 128},
                          {63, 102, 240, 0, 1, 255}};  // limited red back: G 1
    for (const Case& c : cases) {
        const uint8_t nv12[6] = {c.y, c.y, c.y, c.y, c.u, c.v};
        uint8_t a[16];
        ASSERT_TRUE(nv12_to_bgra(nv12, 2, nv12 + 4, 2, a, 8, 2, 2));
        EXPECT_EQ((Bgra{a[0], a[1], a[2], a[3]}), (Bgra{c.b, c.g, c.r, 255})) << int(c.y);
        // Compares the first pixel with the last one, 12 bytes on, which has the same luma and
        // takes its chroma from the same pair.
        EXPECT_EQ(std::memcmp(a, a + 12, 4), 0);
        const uint8_t yuy2[4] = {c.y, c.u, c.y, c.v};
        uint8_t b[8];
        // YUY2 has no vertical chroma sharing, so a single row is a valid picture here, while NV12
        // needed two.
        ASSERT_TRUE(yuy2_to_bgra(yuy2, 4, b, 8, 2, 1));
        // The eight bytes are one row of two pixels, so both formats must expand the same Y, U and
        // V to the same BGRA.
        EXPECT_EQ(std::memcmp(a, b, 8), 0);
    }
}

TEST(Convert, SizesAFormatCannotHoldWriteNothing) {
    // The destination fill differs from the source bytes, so even a partial write before a refusal
    // would show in the comparison at the end.
    std::vector<uint8_t> src(64 * 4, 9), dst(64 * 4, 0xEE);
    EXPECT_FALSE(bgra_to_nv12(src.data(), 12, dst.data(), 3, dst.data() + 32, 3, 3, 2));  // odd width
    EXPECT_FALSE(bgra_to_nv12(src.data(), 8, dst.data(), 2, dst.data() + 32, 2, 2, 3));   // odd height
    EXPECT_FALSE(bgra_to_yuy2(src.data(), 12, dst.data(), 6, 3, 1));
    EXPECT_FALSE(nv12_to_bgra(src.data(), 3, src.data(), 3, dst.data(), 12, 3, 2));
    EXPECT_FALSE(yuy2_to_bgra(src.data(), 6, dst.data(), 12, 3, 1));
    EXPECT_FALSE(bgra_to_rgb32(nullptr, 4, dst.data(), 4, 1, 1));
    EXPECT_FALSE(copy_plane(src.data(), 4, dst.data(), 4, 4, 0));
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0xEE));
}

// Pictures at widths that leave remainders for a vector path, from
// unaligned pointers, with padded strides and upside down: the entry point
// gives the reference's bytes, and the padding is never written.
TEST(Convert, EntryPointsMatchTheReferenceAtEveryStrideAndOrientation) {
    struct Case {
        int width, height;
        size_t offset;  // bytes off an aligned start, source and destination
        ptrdiff_t pad;  // bytes after each row
        bool upsideDown;
    };
    // The widths are 64, some that leave two pixels over (66, 130 and 34) and the smallest
    // picture, 2 × 2. Offsets and paddings are partly odd, so rows also start at odd addresses.
    const Case cases[] = {
        {64, 8, 0, 0, false}, {66, 6, 1, 0, false}, {2, 2, 3, 5, false}, {130, 4, 0, 13, true}, {34, 10, 7, 64, true},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " offset " << c.offset << " pad " << c.pad
                                        << (c.upsideDown ? " upside down" : ""));
        const ptrdiff_t src_stride = c.width * 4 + c.pad;
        std::vector<uint8_t> src_buf(c.offset + src_stride * c.height);
        for (uint8_t& b : src_buf) b = uint8_t(rng());
        const uint8_t* src = src_buf.data() + c.offset;
        // The buffer stays as it is for an upside-down case; just the sign of the height passed to
        // the converters changes.
        const int h = c.upsideDown ? -c.height : c.height;

        const ptrdiff_t y_stride = c.width + c.pad, uv_stride = c.width + c.pad, yuy2_stride = c.width * 2 + c.pad;
        // The vector also holds the offset bytes in front of the plane, filled with 0xA5 like the
        // padding.
        auto plane = [&](ptrdiff_t stride, int rows) { return std::vector<uint8_t>(c.offset + stride * rows, 0xA5); };
        std::vector<uint8_t> y1 = plane(y_stride, c.height), uv1 = plane(uv_stride, c.height / 2);
        std::vector<uint8_t> y2 = y1, uv2 = uv1;
        ASSERT_TRUE(bgra_to_nv12(src, src_stride, y1.data() + c.offset, y_stride, uv1.data() + c.offset, uv_stride,
                                 c.width, h));
        ASSERT_TRUE(bgra_to_nv12_reference(src, src_stride, y2.data() + c.offset, y_stride, uv2.data() + c.offset,
                                           uv_stride, c.width, h));
        // Compares the whole vectors, so the bytes before the plane and between rows have to agree
        // as well as the pixels.
        EXPECT_EQ(y1, y2);
        EXPECT_EQ(uv1, uv2);
        std::vector<uint8_t> p1 = plane(yuy2_stride, c.height), p2 = p1;
        ASSERT_TRUE(bgra_to_yuy2(src, src_stride, p1.data() + c.offset, yuy2_stride, c.width, h));
        ASSERT_TRUE(bgra_to_yuy2_reference(src, src_stride, p2.data() + c.offset, yuy2_stride, c.width, h));
        EXPECT_EQ(p1, p2);

        // Against the packed conversion of the same picture, row by row.
        std::vector<uint8_t> packed(size_t(c.width) * c.height * 4);
        // h carries the orientation, so copy_plane does the turning and packed is upright. The
        // conversions from it use the positive height, which checks their own turning against an
        // independent one.
        ASSERT_TRUE(copy_plane(src, src_stride, packed.data(), c.width * 4, size_t(c.width) * 4, h));
        // For the same pixel count, chroma takes half the luma bytes and YUY2 takes twice as many.
        std::vector<uint8_t> y3(size_t(c.width) * c.height), uv3(y3.size() / 2), p3(y3.size() * 2);
        ASSERT_TRUE(bgra_to_nv12_reference(packed.data(), c.width * 4, y3.data(), c.width, uv3.data(), c.width, c.width,
                                           c.height));
        ASSERT_TRUE(bgra_to_yuy2_reference(packed.data(), c.width * 4, p3.data(), c.width * 2, c.width, c.height));
        for (int r = 0; r < c.height; ++r) {
            // y1 is padded and shifted while y3 is packed, so the same row starts at different
            // places and is compared over its pixel bytes alone.
            EXPECT_EQ(std::memcmp(y1.data() + c.offset + r * y_stride, &y3[size_t(r) * c.width], c.width), 0) << r;
            EXPECT_EQ(std::memcmp(p1.data() + c.offset + r * yuy2_stride, &p3[size_t(r) * c.width * 2], c.width * 2), 0)
                << r;
            // Cuts out the bytes from the end of row r to the start of the next one. With no
            // padding both vectors are empty and compare equal.
            EXPECT_EQ(std::vector<uint8_t>(y1.begin() + c.offset + r * y_stride + c.width,
                                           y1.begin() + c.offset + (r + 1) * y_stride),
                      std::vector<uint8_t>(size_t(c.pad), 0xA5))
                << "padding of row " << r;
        }
        // There is one chroma row for two picture rows, and it is width bytes long: width / 2
        // pairs of two bytes.
        for (int r = 0; r < c.height / 2; ++r)
            EXPECT_EQ(std::memcmp(uv1.data() + c.offset + r * uv_stride, &uv3[size_t(r) * c.width], c.width), 0) << r;
    }
}

TEST(PlaneCopy, PitchedRowsIntoAPackedFrameAndBack) {
    // 3 rows of 5 bytes at pitch 8, then upside down.
    std::vector<uint8_t> src(24);
    // Each byte holds its own index, so row r starts with 8 * r and a wrong offset shows directly.
    // Bytes 5 to 7 of a row are padding and must not turn up in the result.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i);
    std::vector<uint8_t> packed(15);
    ASSERT_TRUE(copy_plane(src.data(), 8, packed.data(), 5, 5, 3));
    EXPECT_EQ(packed, (std::vector<uint8_t>{0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20}));
    std::vector<uint8_t> turned(15);
    // Both strides equal the row length here, yet the rows have to come out reversed, so a single
    // block copy would fail this check.
    ASSERT_TRUE(copy_plane(packed.data(), 5, turned.data(), 5, 5, -3));
    EXPECT_EQ(turned, (std::vector<uint8_t>{16, 17, 18, 19, 20, 8, 9, 10, 11, 12, 0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace qz
