/*
 * Converts BGRA pictures to RGB32, NV12 or YUY2 on the CPU. Each converter checks its arguments
 * before it writes, then has turn_source rewrite the source pointer and stride, so that its loops
 * run forward whatever the sign of height. For the YUV formats every pixel goes through to_yuv,
 * and chroma stays in double until it has been averaged, so an output byte is rounded just once.
 * The plain NV12 and YUY2 names forward to their _reference functions and so give the same bytes.
 */
#include "filter/convert/convert_from_bgra.h"

#include "filter/convert/convert_rows.h"
#include "filter/convert/yuv_constants.h"

#include <cstring>

namespace qz {
namespace {

using convert_detail::to_byte;
using convert_detail::turn_source;

struct Yuv {
    double y, cb, cr;
};

// Scales the channels to 0..1 and returns values on the byte scale, neither rounded nor clamped;
// the caller does that with to_byte. Pure red has l = 0.2126, so y = 16 + 219 * 0.2126 = 62.56 and
// cr reaches its upper end, 240.
Yuv to_yuv(const uint8_t* bgra, const YuvConstants& k) noexcept {
    const double b = bgra[0] / 255.0, g = bgra[1] / 255.0, r = bgra[2] / 255.0;
    const double l = k.kr * r + k.kg * g + k.kb * b;
    return {l * k.yRange + k.yOffset, (b - l) * k.cHalfRange / k.cbDivisor + k.cOffset,
            (r - l) * k.cHalfRange / k.crDivisor + k.cOffset};
}

}  // namespace

bool bgra_to_rgb32(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int width,
                   int height) noexcept {
    if (!src || !dst || width <= 0 || height == 0) return false;
    // Has to follow the null check: a negative height moves src to its last row and negates the
    // stride.
    height = turn_source(src, src_stride, height);
    // The cast comes first so that the product is computed in size_t, not int.
    const size_t row_bytes = size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + y * dst_stride;
        std::memcpy(d, src + y * src_stride, row_bytes);
        for (int x = 0; x < width; ++x) d[x * 4 + 3] = 255;
    }
    return true;
}

bool bgra_to_nv12_reference(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst_y, ptrdiff_t dst_stride_y,
                            uint8_t* dst_uv, ptrdiff_t dst_stride_uv, int width, int height) noexcept {
    // The loops take whole 2 × 2 blocks, so an odd size would read and write past the edge. A
    // negative odd height is refused too, since -3 % 2 is -1.
    if (!src || !dst_y || !dst_uv || width <= 0 || height == 0 || width % 2 || height % 2) return false;
    height = turn_source(src, src_stride, height);
    const YuvConstants& k = kBt709Limited;
    for (int y = 0; y < height; y += 2) {
        // Two luma rows share one chroma row: y = 2 writes chroma row 1.
        uint8_t* uv = dst_uv + (y / 2) * dst_stride_uv;
        for (int x = 0; x < width; x += 2) {
            double cb = 0, cr = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const Yuv v = to_yuv(src + (y + dy) * src_stride + (x + dx) * 4, k);
                    dst_y[(y + dy) * dst_stride_y + x + dx] = to_byte(v.y);
                    cb += v.cb;
                    cr += v.cr;
                }
            }
            // The mean is taken before rounding: 10.4, 10.4, 10.4 and 10.8 give 10.5 and so 11,
            // while rounding them first would give 10. x is even, so it is also the byte offset of
            // the U, V pair.
            uv[x] = to_byte(cb / 4);
            uv[x + 1] = to_byte(cr / 4);
        }
    }
    return true;
}

bool bgra_to_nv12(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst_y, ptrdiff_t dst_stride_y, uint8_t* dst_uv,
                  ptrdiff_t dst_stride_uv, int width, int height) noexcept {
    return bgra_to_nv12_reference(src, src_stride, dst_y, dst_stride_y, dst_uv, dst_stride_uv, width, height);
}

bool bgra_to_yuy2_reference(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int width,
                            int height) noexcept {
    if (!src || !dst || width <= 0 || height == 0 || width % 2) return false;
    height = turn_source(src, src_stride, height);
    const YuvConstants& k = kBt709Limited;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + y * src_stride;
        uint8_t* d = dst + y * dst_stride;
        for (int x = 0; x < width; x += 2) {
            const Yuv a = to_yuv(s + x * 4, k);
            const Yuv b = to_yuv(s + (x + 1) * 4, k);
            // Two pixels fill four bytes, so the pair at x = 2 starts at byte 4 of the row.
            d[x * 2 + 0] = to_byte(a.y);
            d[x * 2 + 1] = to_byte((a.cb + b.cb) / 2);
            d[x * 2 + 2] = to_byte(b.y);
            d[x * 2 + 3] = to_byte((a.cr + b.cr) / 2);
        }
    }
    return true;
}

bool bgra_to_yuy2(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int width,
                  int height) noexcept {
    return bgra_to_yuy2_reference(src, src_stride, dst, dst_stride, width, height);
}

}  // namespace qz
