#pragma once
// CPU writes into the media canvas: the whole canvas as one BGRA surface
// (a mapped texture or an upload buffer), opaque black around the placed
// picture. Pure: both trees.
#include "native/placement/placement.h"

#include <cstddef>
#include <cstdint>

namespace qz {

// The canvas's pixels as the CPU sees them: width x height BGRA, rows
// `pitch` bytes apart (at least width * 4).
struct CanvasPixels {
    uint8_t* data = nullptr;
    size_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Every pixel (B 0, G 0, R 0, A 255).
void fill_opaque_black(const CanvasPixels& canvas) noexcept;

// Copies the visible part of a placed picture (its pixel (0, 0) at
// `source`, rows `source_pitch` apart, straight alpha) to its place on the
// canvas; pixels are copied, not blended, so the picture's alpha stays.
void copy_visible(const CanvasPixels& canvas, const VisiblePart& visible, const uint8_t* source,
                  size_t source_pitch) noexcept;

// Fully transparent pixels of the region lose their colour (0, 0, 0, 0):
// receivers that ignore alpha (RGB32) then show what receivers that apply
// it (NV12, premultiplied by alpha) show, black.
void clear_transparent_colour(const CanvasPixels& canvas, const VisiblePart& region) noexcept;

}  // namespace qz
