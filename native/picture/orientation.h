#pragma once
// The eight EXIF orientations as transforms of a BGRA picture, and the
// layout's clockwise quarter turns among them. Orientation n says how the
// stored picture is turned to be shown:
//   1 as stored         2 mirrored left-right   3 turned 180   4 mirrored top-bottom
//   5 transposed (mirrored across the main diagonal)           6 turned 90 clockwise
//   7 transversed (mirrored across the other diagonal)         8 turned 270 clockwise
// Pure: both trees.
#include "native/placement/bgra_image.h"
#include "native/placement/placement.h"

#include <cstdint>

namespace qz {

// True for 5..8: width and height trade places.
inline bool orientation_swaps_axes(uint32_t orientation) noexcept { return orientation >= 5 && orientation <= 8; }
// The size shown for a stored size.
inline PixelSize oriented_size(PixelSize stored, uint32_t orientation) noexcept {
    return orientation_swaps_axes(orientation) ? PixelSize{stored.height, stored.width} : stored;
}

// The orientation that turns a picture by `degrees` clockwise (0, 90, 180,
// 270; anything else counts as 0).
uint32_t orientation_for_rotation(int32_t degrees) noexcept;

// The picture as shown under `orientation` (1..8; other values copy it).
BgraImage orient(const BgraImage& stored, uint32_t orientation);

}  // namespace qz
