/*
 * Checks scale_area and the row-by-row AreaScaler against hand-worked pixels and a slow reference
 * written in doubles. The reference computes each target pixel from the source area it covers, and
 * random images in several shapes are compared with it within one level. The last test feeds rows
 * singly and expects the same bytes as the one-call form, which ties the two entry points
 * together. Fixed random seeds make a failure repeatable.
 */
#include "native/picture/area_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace qz {
namespace {

// Arguments follow the byte order in memory: blue, green, red, alpha.
void set(BgraImage& img, uint32_t x, uint32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    uint8_t* p = img.at(x, y);
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
}

// Area coverage in doubles on premultiplied colour: the definition, one
// target pixel at a time.
BgraImage reference(const BgraImage& s, PixelSize t) {
    BgraImage d(t.width, t.height);
    // Source pixels per target pixel on each axis. Values below 1 mean enlargement, which the same
    // loops handle.
    const double fx = double(s.width) / t.width, fy = double(s.height) / t.height;
    for (uint32_t ty = 0; ty < t.height; ++ty)
        for (uint32_t tx = 0; tx < t.width; ++tx) {
            // The covered span in source coordinates. From 7 to 3 pixels, fx is 2.333 and target 1
            // covers 2.333 to 4.667: 0.667 of pixel 2, all of pixel 3 and 0.667 of pixel 4.
            const double x0 = tx * fx, x1 = (tx + 1) * fx, y0 = ty * fy, y1 = (ty + 1) * fy;
            double acc[4] = {0, 0, 0, 0};
            // The test against the source height matters at the last row, where rounding can put
            // y1 slightly above it.
            for (uint32_t sy = uint32_t(y0); sy < s.height && sy < y1; ++sy)
                for (uint32_t sx = uint32_t(x0); sx < s.width && sx < x1; ++sx) {
                    const double w = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                                     (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
                    const uint8_t* p = s.at(sx, sy);
                    // Colour is weighted by alpha as well as by area, so a transparent pixel adds
                    // nothing.
                    for (int c = 0; c < 3; ++c) acc[c] += w * p[c] * p[3] / 255.0;
                    acc[3] += w * p[3];
                }
            const double area = fx * fy;
            uint8_t* out = d.at(tx, ty);
            const double a = acc[3] / area;
            // Divides the averaged alpha out again to return to straight colour. Alpha 0 has no
            // colour to recover and is written as 0; the limit of 255 keeps a rounding excess from
            // wrapping in the byte.
            for (int c = 0; c < 3; ++c)
                out[c] = a > 0 ? uint8_t(std::lround(std::min(255.0, acc[c] / area * 255.0 / a))) : 0;
            out[3] = uint8_t(std::lround(a));
        }
    return d;
}

// Each target pixel covers a 2 x 2 block with two blue and two red pixels: blue is 127.5, rounded
// up to 128, and red is 200 / 2 = 100.
TEST(AreaScaler, HalvingAlternatingPixelsGivesTheirAverage) {
    BgraImage s(8, 2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 8; ++x) set(s, x, y, x % 2 ? 255 : 0, 0, x % 2 ? 0 : 200, 255);  // blue, red
    const BgraImage d = scale_area(s, {4, 1});
    for (uint32_t x = 0; x < 4; ++x) {
        const uint8_t* p = d.at(x, 0);
        EXPECT_EQ(p[0], 128) << x;  // (0 + 255) / 2, nearest-neighbour would give 0 or 255
        EXPECT_EQ(p[1], 0) << x;
        EXPECT_EQ(p[2], 100) << x;
        EXPECT_EQ(p[3], 255) << x;
    }
}

// Going from 4 to 3 pixels, the middle one covers 1.333 to 2.667, equal parts of red and
// transparent. Alpha is 127.5, rounded to 128, while red stays 255; averaging straight colour
// would have mixed in green.
TEST(AreaScaler, TransparentColourDoesNotFringe) {
    // Opaque red beside transparent pixels that store green.
    BgraImage s(4, 1);
    set(s, 0, 0, 0, 0, 255, 255), set(s, 1, 0, 0, 0, 255, 255);
    set(s, 2, 0, 0, 255, 0, 0), set(s, 3, 0, 0, 255, 0, 0);
    const BgraImage d = scale_area(s, {3, 1});
    const uint8_t* edge = d.at(1, 0);  // half red, half transparent
    EXPECT_EQ(edge[1], 0);             // no green
    EXPECT_EQ(edge[2], 255);
    EXPECT_EQ(edge[3], 128);
    const uint8_t* clear = d.at(2, 0);
    EXPECT_EQ(clear[3], 0);
}

TEST(AreaScaler, MatchesTheAreaCoverageDefinition) {
    std::mt19937 rng(7);
    // The pairs cover reduction, enlargement, both at once on different axes, single rows and
    // columns, and an axis that keeps its size.
    const std::pair<PixelSize, PixelSize> sizes[] = {
        {{7, 5}, {3, 2}},  {{16, 9}, {5, 3}}, {{5, 3}, {12, 7}}, {{1, 1}, {4, 3}},
        {{13, 1}, {4, 1}}, {{1, 13}, {1, 5}}, {{9, 9}, {9, 4}},  {{3, 8}, {8, 3}},
    };
    for (auto [from, to] : sizes) {
        BgraImage s(from.width, from.height);
        for (auto& b : s.pixels) b = uint8_t(rng());
        const BgraImage want = reference(s, to);
        const BgraImage got = scale_area(s, to);
        ASSERT_EQ(got.width, to.width);
        ASSERT_EQ(got.height, to.height);
        int worst = 0;
        for (size_t i = 0; i < got.pixels.size(); ++i) {
            // Colour of a nearly transparent pixel is barely defined: compare
            // premultiplied colour there.
            const size_t px = i / 4 * 4;
            const int a = want.pixels[px + 3];
            int diff = std::abs(int(got.pixels[i]) - int(want.pixels[i]));
            // Dividing by a small alpha magnifies rounding, so the difference is scaled back: 60
            // levels at alpha 4 count as 60 * 4 / 255 = 0. Alpha itself is compared unscaled.
            if (i % 4 != 3 && a < 16) diff = diff * a / 255;
            worst = std::max(worst, diff);
        }
        EXPECT_LE(worst, 1) << from.width << "x" << from.height << " -> " << to.width << "x" << to.height;
    }
}

TEST(AreaScaler, StreamedRowsGiveTheSamePicture) {
    BgraImage s(33, 17);
    std::mt19937 rng(3);
    for (auto& b : s.pixels) b = uint8_t(rng());
    AreaScaler scaler({33, 17}, {10, 6});
    for (uint32_t y = 0; y < 17; ++y) {
        // The scaler may report done only after the last source row, and the result is taken after
        // that.
        EXPECT_FALSE(scaler.done());
        scaler.push_row(s.row(y));
    }
    EXPECT_TRUE(scaler.done());
    EXPECT_EQ(scaler.take().pixels, scale_area(s, {10, 6}).pixels);
    // An equal size must return the bytes untouched, including faint pixels whose colour a
    // premultiplied round trip would alter.
    EXPECT_EQ(scale_area(s, {33, 17}).pixels, s.pixels);
}

}  // namespace
}  // namespace qz
