#include "native/canvas/canvas_backend.h"

namespace qz {

std::unique_ptr<CanvasBackend> create_canvas_backend(uint32_t width, uint32_t height) {
#if defined(QZ_WINE_STANDINS)
    return create_standin_canvas(width, height);
#else
    return create_d3d11_canvas(width, height);
#endif
}

}  // namespace qz
