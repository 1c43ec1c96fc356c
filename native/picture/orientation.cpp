/*
 * Turns or mirrors a picture by walking the stored pixels in the order they are shown. Each
 * orientation is reduced to a start point and four steps, so one loop serves them all.
 */
#include "native/picture/orientation.h"

#include <cstring>

namespace qz {

// Angles are not wrapped: 450 and -90 both give 1.
uint32_t orientation_for_rotation(int32_t degrees) noexcept {
    switch (degrees) {
        case 90: return 6;
        case 180: return 3;
        case 270: return 8;
        default: return 1;
    }
}

BgraImage orient(const BgraImage& src, uint32_t orientation) {
    if (orientation < 2 || orientation > 8) return src;
    const PixelSize shown = oriented_size({src.width, src.height}, orientation);
    BgraImage dst(shown.width, shown.height);
    const int64_t sw = src.width, sh = src.height;
    // Each shown pixel (x, y) comes from stored (sx0 + x*dxx + y*dxy, sy0 + x*dyx + y*dyy).
    int64_t sx0 = 0, sy0 = 0, dxx = 1, dxy = 0, dyx = 0, dyy = 1;
    switch (orientation) {
        case 2: sx0 = sw - 1, dxx = -1; break;
        case 3: sx0 = sw - 1, sy0 = sh - 1, dxx = -1, dyy = -1; break;
        case 4: sy0 = sh - 1, dyy = -1; break;
        case 5: dxx = 0, dxy = 1, dyx = 1, dyy = 0; break;
        // For a stored 800 x 600 picture, shown (x, y) comes from stored (y, 599 - x), so the walk
        // along a shown row climbs a stored column with step = -800 * 4 = -3200.
        case 6: sy0 = sh - 1, dxx = 0, dxy = 1, dyx = -1, dyy = 0; break;
        case 7: sx0 = sw - 1, sy0 = sh - 1, dxx = 0, dxy = -1, dyx = -1, dyy = 0; break;
        case 8: sx0 = sw - 1, dxx = 0, dxy = -1, dyx = 1, dyy = 0; break;
    }
    // Walk in 4-byte steps through the source: one step per shown pixel.
    const int64_t step = (dyx * sw + dxx) * 4;
    for (uint32_t y = 0; y < dst.height; ++y) {
        const int64_t sx = sx0 + int64_t{y} * dxy, sy = sy0 + int64_t{y} * dyy;
        int64_t from = (sy * sw + sx) * 4;
        uint8_t* to = dst.row(y);
        // A step of 4 means the shown row is contiguous in the source, as in orientation 4.
        if (step == 4) {
            std::memcpy(to, src.pixels.data() + from, dst.pitch());
            continue;
        }
        for (uint32_t x = 0; x < dst.width; ++x, to += 4, from += step) std::memcpy(to, src.pixels.data() + from, 4);
    }
    return dst;
}

}  // namespace qz
