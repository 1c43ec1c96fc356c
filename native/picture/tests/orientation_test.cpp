#include "native/picture/flip_rotate.h"
#include "native/picture/orientation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

// x goes into the lowest byte and y into the next, which keeps pixels distinct for sides up to
// 256.
BgraImage numbered(uint32_t w, uint32_t h) {
    BgraImage img(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = 0xFF000000u | y << 8 | x;
            std::memcpy(img.at(x, y), &v, 4);
        }
    return img;
}

// Naive primitives of the reference: a quarter turn clockwise and a
// left-right mirror, one pixel at a time.
BgraImage turn(const BgraImage& s) {
    // The sides swap, and the bottom row becomes the left column: in a 5 x 3 source, (0, 2) moves
    // to (0, 0) and (0, 0) to (2, 0).
    BgraImage d(s.height, s.width);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) std::memcpy(d.at(s.height - 1 - y, x), s.at(x, y), 4);
    return d;
}
BgraImage mirror(const BgraImage& s) {
    BgraImage d(s.width, s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) std::memcpy(d.at(s.width - 1 - x, y), s.at(x, y), 4);
    return d;
}
BgraImage turns(BgraImage s, int n) {
    while (n-- > 0) s = turn(s);
    return s;
}

TEST(Orientation, EachExifValueIsItsTurnThenMirror) {
    const BgraImage stored = numbered(5, 3);
    // Entry 0 is a filler so that the index equals the EXIF value. The mirror has to come after
    // the turn: mirroring first and then turning 90 would give the picture of value 7 instead of
    // 5.
    const BgraImage want[9] = {
        {},
        stored,                    // 1
        mirror(stored),            // 2
        turns(stored, 2),          // 3
        mirror(turns(stored, 2)),  // 4: top-bottom mirror
        mirror(turns(stored, 1)),  // 5: turn 90, then mirror (transpose)
        turns(stored, 1),          // 6
        mirror(turns(stored, 3)),  // 7: turn 270, then mirror (transverse)
        turns(stored, 3),          // 8
    };
    for (uint32_t o = 1; o <= 8; ++o) {
        const BgraImage got = orient(stored, o);
        EXPECT_EQ(got.width, want[o].width) << o;
        EXPECT_EQ(got.height, want[o].height) << o;
        EXPECT_EQ(got.pixels, want[o].pixels) << o;
        // oriented_size has to agree with the image actually made, with 5 x 3 becoming 3 x 5 for
        // values 5 to 8.
        EXPECT_EQ((PixelSize{got.width, got.height}), oriented_size({5, 3}, o)) << o;
    }
    // Values outside 1 to 8 leave the picture as stored.
    EXPECT_EQ(orient(stored, 0).pixels, stored.pixels);
    EXPECT_EQ(orient(stored, 9).pixels, stored.pixels);
}

// The imaging component's flip-rotator, composed in its own order from the
// naive primitives: the flips first, then the clockwise turns.
BgraImage flip_rotated(const BgraImage& stored, uint32_t options) {
    BgraImage s = stored;
    if (options & FlipRotate::FlipHorizontal) s = mirror(s);
    if (options & FlipRotate::FlipVertical) s = mirror(turns(s, 2));
    return turns(s, int(options & FlipRotate::kRotationMask));
}

// The options the shipped path hands the flip-rotator show each EXIF
// orientation as the CPU code does, and turn as the layout asks.
TEST(Orientation, FlipRotatorOptionsMatchTheCpuTransforms) {
    const BgraImage stored = numbered(5, 3);
    for (uint32_t o = 1; o <= 8; ++o) {
        const BgraImage want = orient(stored, o);
        const BgraImage got = flip_rotated(stored, flip_rotate_for_exif(o));
        EXPECT_EQ(got.width, want.width) << o;
        EXPECT_EQ(got.pixels, want.pixels) << "orientation " << o;
    }
    EXPECT_EQ(flip_rotate_for_exif(0), uint32_t{FlipRotate::Rotate0});
    EXPECT_EQ(flip_rotate_for_exif(9), uint32_t{FlipRotate::Rotate0});
    for (int32_t degrees : {0, 90, 180, 270}) {
        EXPECT_EQ(flip_rotated(stored, flip_rotate_for_turn(degrees)).pixels, turns(stored, degrees / 90).pixels)
            << degrees;
    }
    EXPECT_EQ(flip_rotate_for_turn(45), uint32_t{FlipRotate::Rotate0});
}

TEST(Orientation, LayoutRotationsAreClockwiseTurns) {
    const BgraImage stored = numbered(4, 2);
    EXPECT_EQ(orient(stored, orientation_for_rotation(90)).pixels, turns(stored, 1).pixels);
    EXPECT_EQ(orient(stored, orientation_for_rotation(180)).pixels, turns(stored, 2).pixels);
    EXPECT_EQ(orient(stored, orientation_for_rotation(270)).pixels, turns(stored, 3).pixels);
    EXPECT_EQ(orientation_for_rotation(0), 1u);
    // A negative angle is not taken as its positive equivalent: -90 gives 1, not the value for
    // 270.
    EXPECT_EQ(orientation_for_rotation(-90), 1u);
}

}  // namespace
}  // namespace qz
