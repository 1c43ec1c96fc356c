#pragma once
// What a receiver must find in a camera's frame when the quadrant clip
// plays: colours at chosen points, opaque black exactly where nothing is
// placed.
#include "native/session/tests/media_test_support.h"
#include "native/picture/tests/picture_test_support.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace qz::test {

struct ColourProbe {
    int x, y;
    Rgba want;
};

inline void expect_pixels(const BgraImage& f, std::initializer_list<ColourProbe> probes) {
    for (const ColourProbe& p : probes) {
        const Rgba got = pixel_at(f.pixels.data(), f.pitch(), p.x, p.y);
        const bool black = p.want.r == 0 && p.want.g == 0 && p.want.b == 0;
        EXPECT_TRUE(close_to(got, p.want, black ? 0 : 8)) << p.x << "," << p.y << ": " << describe(got);
    }
}

// quad-rot90.mp4 (stored 64 x 48 red, green / blue, white, a quarter turn
// clockwise in its display matrix) on a 1280 x 720 canvas: upright as
// blue, red / white, green, 540 x 720 at x 370 between black pillars.
inline void expect_rotated_quad_pillarboxed(const BgraImage& f) {
    ASSERT_EQ(f.width, 1280u);
    ASSERT_EQ(f.height, 720u);
    expect_pixels(f, {{505, 180, kBlue},
                      {775, 180, kRed},
                      {505, 540, kWhite},
                      {775, 540, kGreen},
                      {371, 5, kBlue},
                      {908, 715, kGreen},
                      {369, 360, kBlack},
                      {100, 100, kBlack},
                      {910, 360, kBlack},
                      {1270, 700, kBlack}});
}

}  // namespace qz::test
