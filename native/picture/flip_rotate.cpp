/*
 * Two stateless lookups turn an EXIF orientation or a clockwise angle into flip-rotator option
 * bits; an angle outside the listed ones, such as 450 or -90, gives no turn.
 */
#include "native/picture/flip_rotate.h"

namespace qz {

uint32_t flip_rotate_for_exif(uint32_t orientation) noexcept {
    using F = FlipRotate;
    switch (orientation) {
        case 2: return F::FlipHorizontal;
        case 3: return F::Rotate180;
        case 4: return F::FlipVertical;
        // The mirror takes (x, y) to (w-1-x, y), and the 270 turn takes that to (y, x).
        case 5: return F::Rotate270 | F::FlipHorizontal;  // transpose
        case 6: return F::Rotate90;
        case 7: return F::Rotate90 | F::FlipHorizontal;  // transverse
        case 8: return F::Rotate270;
        default: return F::Rotate0;
    }
}

uint32_t flip_rotate_for_turn(int32_t degrees) noexcept {
    switch (degrees) {
        case 90: return FlipRotate::Rotate90;
        case 180: return FlipRotate::Rotate180;
        case 270: return FlipRotate::Rotate270;
        default: return FlipRotate::Rotate0;
    }
}

}  // namespace qz
