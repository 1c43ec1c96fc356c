/*
 * Fixes the choice at compile time through QZ_WINE_STANDINS, without probing the runtime.
 */
#include "native/picture/picture_ops.h"

namespace qz {

std::unique_ptr<PictureOps> make_picture_ops() {
#if defined(QZ_WINE_STANDINS)
    return make_standin_picture_ops();
#else
    return make_wic_picture_ops();
#endif
}

}  // namespace qz
