#pragma once
// Which media layouts a session accepts. A layout is six i32 (the C
// interface's MediaLayout): its size and rate count when a session is
// created, its rotation and offsets at every present and render. Pure: both
// trees.
#include <cstdint>

namespace qz {

struct LayoutFields {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    int32_t rotation = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

inline constexpr int32_t kMinCanvasSide = 16;
inline constexpr int32_t kMaxCanvasSide = 4096;
// Offsets beyond twice the largest canvas only ever give a black canvas;
// the bound keeps every position sum far inside the i32 range.
inline constexpr int32_t kMaxPlacementOffset = 2 * kMaxCanvasSide;

// Creation: width and height 16..4096, fps 30 or 60.
bool creation_layout_valid(const LayoutFields& layout) noexcept;
// Present and render: rotation 0, 90, 180 or 270 and both offsets within
// +-kMaxPlacementOffset (size and rate are not looked at: the canvas keeps
// its own).
bool placement_layout_valid(const LayoutFields& layout) noexcept;

}  // namespace qz
