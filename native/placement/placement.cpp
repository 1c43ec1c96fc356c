/*
 * Works out placement in stateless integer steps: a picture's size may be reduced, fit_rect turns
 * an aspect into a rectangle, and visible_part clips that rectangle to the canvas. Products and
 * sums are taken in wider types and brought back to 32 bits after clamping.
 */
#include "native/placement/placement.h"

#include <algorithm>
#include <limits>

namespace qz {
namespace {

using u128 = unsigned __int128;

int32_t saturate_i32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// The remainder keeps the sign of its operand, so 360 is added and the remainder taken again: -90
// gives 270, and 90 goes through 450 back to 90.
int32_t normalized_rotation(int64_t degrees) { return static_cast<int32_t>(((degrees % 360) + 360) % 360); }

PlacedRect fit_rect(int32_t canvas_w, int32_t canvas_h, Aspect aspect, int32_t rotation, int32_t ox, int32_t oy) {
    const uint64_t W = static_cast<uint64_t>(std::max(canvas_w, 1));
    const uint64_t H = static_cast<uint64_t>(std::max(canvas_h, 1));
    uint64_t num = aspect.num ? aspect.num : 1;
    uint64_t den = aspect.den ? aspect.den : 1;
    if (normalized_rotation(rotation) % 180 == 90) std::swap(num, den);

    // h = floor(W / A) = floor(W * den / num), at least 1.
    u128 h = u128{W} * den / num;
    uint64_t w = W;
    if (h < 1) h = 1;
    // Full width is too tall here, so the height decides. On 1920 x 1080 an aspect of 1000:4000
    // gives h = 7680, hence w = 1080 * 1000 / 4000 = 270.
    if (u128{H} < h) {
        // w = floor(H * A) limited to 1..W.
        const u128 fitted = u128{H} * num / den;
        w = static_cast<uint64_t>(std::clamp<u128>(fitted, 1, W));
        h = H;
    }
    // By now h is within 1..H, so narrowing loses nothing and H - hh cannot wrap.
    const auto hh = static_cast<uint64_t>(h);
    PlacedRect r;
    r.width = static_cast<int32_t>(w);
    r.height = static_cast<int32_t>(hh);
    r.x = saturate_i32(int64_t{ox} + static_cast<int64_t>((W - w) / 2));
    r.y = saturate_i32(int64_t{oy} + static_cast<int64_t>((H - hh) / 2));
    return r;
}

PixelSize reduced_size(PixelSize size, uint32_t max_side) {
    const uint32_t longer = std::max(size.width, size.height);
    if (max_side == 0 || longer <= max_side) return size;
    auto shorten = [&](uint32_t side) {
        // The floor can reach 0 for very thin pictures: 40000 x 1 at a limit of 4096 becomes 4096
        // x 1.
        return static_cast<uint32_t>(std::max<uint64_t>(1, uint64_t{side} * max_side / longer));
    };
    if (size.width >= size.height) return {max_side, shorten(size.height)};
    return {shorten(size.width), max_side};
}

VisiblePart visible_part(const PlacedRect& placed, int32_t canvas_w, int32_t canvas_h) {
    const int64_t left = std::max<int64_t>(placed.x, 0);
    const int64_t top = std::max<int64_t>(placed.y, 0);
    // Summed in 64 bits because x may be saturated at the i32 limit, where adding the width would
    // overflow.
    const int64_t right = std::min<int64_t>(canvas_w, int64_t{placed.x} + placed.width);
    const int64_t bottom = std::min<int64_t>(canvas_h, int64_t{placed.y} + placed.height);
    VisiblePart v;
    if (right - left < 1 || bottom - top < 1) return v;
    v.canvasX = static_cast<int32_t>(left);
    v.canvasY = static_cast<int32_t>(top);
    v.sourceX = static_cast<int32_t>(left - placed.x);
    v.sourceY = static_cast<int32_t>(top - placed.y);
    v.width = static_cast<int32_t>(right - left);
    v.height = static_cast<int32_t>(bottom - top);
    return v;
}

}  // namespace qz
