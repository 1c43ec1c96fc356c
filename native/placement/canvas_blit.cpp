/*
 * Paints a canvas row by row with plain memory copies and keeps no state between calls, so the
 * caller sets the order: the black fill comes first because it overwrites the whole canvas, then
 * the picture's visible part, then the colour clearing, which reads the alpha already on the
 * canvas. Parts must lie inside both buffers, as visible_part gives them for the same canvas size.
 */
#include "native/placement/canvas_blit.h"

#include <cstring>

namespace qz {
namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;  // B, G, R 0 and A 255 in memory order

}  // namespace

void fill_opaque_black(const CanvasPixels& canvas) noexcept {
    if (!canvas.data || canvas.width < 1 || canvas.height < 1) return;
    uint8_t* first = canvas.data;
    for (int32_t x = 0; x < canvas.width; ++x) std::memcpy(first + size_t(x) * 4, &kOpaqueBlack, 4);
    // Copying the pixel bytes rather than the pitch leaves any padding after each row as it was.
    const size_t row_bytes = size_t(canvas.width) * 4;
    for (int32_t y = 1; y < canvas.height; ++y) std::memcpy(canvas.data + size_t(y) * canvas.pitch, first, row_bytes);
}

void copy_visible(const CanvasPixels& canvas, const VisiblePart& v, const uint8_t* source,
                  size_t source_pitch) noexcept {
    if (!canvas.data || !source || v.empty()) return;
    const size_t row_bytes = size_t(v.width) * 4;
    for (int32_t r = 0; r < v.height; ++r) {
        const uint8_t* from = source + size_t(v.sourceY + r) * source_pitch + size_t(v.sourceX) * 4;
        uint8_t* to = canvas.data + size_t(v.canvasY + r) * canvas.pitch + size_t(v.canvasX) * 4;
        std::memcpy(to, from, row_bytes);
    }
}

void clear_transparent_colour(const CanvasPixels& canvas, const VisiblePart& v) noexcept {
    if (!canvas.data || v.empty()) return;
    for (int32_t r = 0; r < v.height; ++r) {
        uint8_t* p = canvas.data + size_t(v.canvasY + r) * canvas.pitch + size_t(v.canvasX) * 4;
        for (int32_t x = 0; x < v.width; ++x, p += 4)
            if (p[3] == 0) std::memset(p, 0, 3);
    }
}

}  // namespace qz
