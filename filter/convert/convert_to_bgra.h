#pragma once
// Conversions of the camera's YUV formats into opaque BGRA, one function
// per format pair, in double precision (BT.709 limited range,
// kBt709Limited; each byte floor(v + 0.5) clamped to 0..255). Chroma is
// repeated over the pixels it covers. Strides in bytes; a negative height
// reads the source bottom-up. False, writing nothing, for a null plane, a
// zero size or a size the format cannot hold. Pure: both trees.
#include <cstddef>
#include <cstdint>

namespace qz {

bool nv12_to_bgra(const uint8_t* src_y, ptrdiff_t src_stride_y, const uint8_t* src_uv, ptrdiff_t src_stride_uv,
                  uint8_t* dst, ptrdiff_t dst_stride, int width, int height) noexcept;

bool yuy2_to_bgra(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int width,
                  int height) noexcept;

}  // namespace qz
