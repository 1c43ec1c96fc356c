/*
 * Expands NV12 and YUY2 pictures to BGRA, pixel by pixel through yuv_to_bgra. The two converters
 * differ in where they find a pixel's luma and chroma bytes; the arithmetic, the clamping and the
 * opaque alpha are shared. Both turn a bottom-up source before their loops start.
 */
#include "filter/convert/convert_to_bgra.h"

#include "filter/convert/convert_rows.h"
#include "filter/convert/yuv_constants.h"

namespace qz {
namespace {

using convert_detail::to_byte;
using convert_detail::turn_source;

// Undoes the offsets and ranges first, then adds the chroma terms. The result can leave 0..1,
// because the incoming bytes were rounded or are no real colour: y 63 with v 240 gives r of about
// 1.002, which would round to 256 if to_byte did not clamp it.
void yuv_to_bgra(uint8_t y, uint8_t u, uint8_t v, uint8_t* out, const YuvConstants& k) noexcept {
    const double l = (double(y) - k.yOffset) / k.yRange;
    const double cb = (double(u) - k.cOffset) / k.cRange;
    const double cr = (double(v) - k.cOffset) / k.cRange;
    const double r = l + k.rCr * cr;
    const double g = l - k.gCb * cb - k.gCr * cr;
    const double b = l + k.bCb * cb;
    out[0] = to_byte(b * 255.0);
    out[1] = to_byte(g * 255.0);
    out[2] = to_byte(r * 255.0);
    out[3] = 255;
}

}  // namespace

bool nv12_to_bgra(const uint8_t* src_y, ptrdiff_t src_stride_y, const uint8_t* src_uv, ptrdiff_t src_stride_uv,
                  uint8_t* dst, ptrdiff_t dst_stride, int width, int height) noexcept {
    if (!src_y || !src_uv || !dst || width <= 0 || height == 0 || width % 2 || height % 2) return false;
    const int rows = turn_source(src_y, src_stride_y, height);
    // Both planes must be turned together or colours would land on the wrong rows. rows is already
    // positive, so the sign is put back: height -4 passes -2, which moves src_uv to chroma row 1.
    turn_source(src_uv, src_stride_uv, height < 0 ? -rows / 2 : rows / 2);
    const YuvConstants& k = kBt709Limited;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* luma = src_y + y * src_stride_y;
        const uint8_t* chroma = src_uv + (y / 2) * src_stride_uv;
        uint8_t* d = dst + y * dst_stride;
        for (int x = 0; x < width; ++x) {
            // Clearing the low bit finds the pair's U byte: pixels 2 and 3 both read chroma bytes
            // 2 and 3.
            const uint8_t* c = chroma + (x & ~1);
            yuv_to_bgra(luma[x], c[0], c[1], d + x * 4, k);
        }
    }
    return true;
}

bool yuy2_to_bgra(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int width,
                  int height) noexcept {
    if (!src || !dst || width <= 0 || height == 0 || width % 2) return false;
    height = turn_source(src, src_stride, height);
    const YuvConstants& k = kBt709Limited;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + y * src_stride;
        uint8_t* d = dst + y * dst_stride;
        for (int x = 0; x < width; x += 2) {
            const uint8_t* p = s + x * 2;
            // Both pixels of the pair take U from p[1] and V from p[3]; just the luma byte
            // differs.
            yuv_to_bgra(p[0], p[1], p[3], d + x * 4, k);
            yuv_to_bgra(p[2], p[1], p[3], d + (x + 1) * 4, k);
        }
    }
    return true;
}

}  // namespace qz
