/*
 * Range checks that split a layout's fields between session creation and placement, each ignoring
 * the other's fields.
 */
#include "native/placement/layout_rules.h"

namespace qz {
namespace {

bool side_valid(int32_t side) { return side >= kMinCanvasSide && side <= kMaxCanvasSide; }
bool offset_valid(int32_t offset) { return offset >= -kMaxPlacementOffset && offset <= kMaxPlacementOffset; }

}  // namespace

bool creation_layout_valid(const LayoutFields& l) noexcept {
    return side_valid(l.width) && side_valid(l.height) && (l.fps == 30 || l.fps == 60);
}

bool placement_layout_valid(const LayoutFields& l) noexcept {
    // Only these exact values pass: -90 and 360 are refused here, although fit_rect would
    // normalise them.
    const bool quarter_turn = l.rotation == 0 || l.rotation == 90 || l.rotation == 180 || l.rotation == 270;
    return quarter_turn && offset_valid(l.offsetX) && offset_valid(l.offsetY);
}

}  // namespace qz
