#pragma once
// The imaging component's flip-rotator as the shipped picture path uses it:
// its options carry the values of WICBitmapTransformOptions, and it flips
// first, then turns clockwise. So the EXIF transpose (5) is a left-right
// mirror followed by a turn of 270, the transverse (7) the mirror followed
// by a turn of 90. Pure: both trees.
#include <cstdint>

namespace qz {

struct FlipRotate {
    enum Option : uint32_t {
        Rotate0 = 0x0,
        Rotate90 = 0x1,
        Rotate180 = 0x2,
        Rotate270 = 0x3,
        FlipHorizontal = 0x8,
        FlipVertical = 0x10,
    };
    static constexpr uint32_t kRotationMask = 0x3;
};

// The options that show a picture stored under EXIF `orientation` (1..8;
// other values: Rotate0).
uint32_t flip_rotate_for_exif(uint32_t orientation) noexcept;

// The options that turn a picture clockwise by `degrees` (0, 90, 180, 270;
// anything else: Rotate0).
uint32_t flip_rotate_for_turn(int32_t degrees) noexcept;

}  // namespace qz
