#pragma once
// Conversions of a BGRA picture (alpha ignored) into the camera formats,
// one function per format pair. Every plane comes with its stride in bytes;
// a negative height reads the source bottom-up (the picture is turned
// upside down). BT.709 limited range (kBt709Limited); chroma is the mean of
// the pixels it covers (2 × 2 for NV12, a pair for YUY2).
//
// The _reference functions compute in double precision, each byte
// floor(v + 0.5) clamped to 0..255: they define the bytes. The plain names
// are what callers use; a faster path behind them must produce the same
// bytes as the reference (convert/tests). Each answers false, writing
// nothing, for a null plane, a zero size or a size the format cannot hold
// (NV12 even width and height, YUY2 even width). Pure: both trees.
#include <cstddef>
#include <cstdint>

namespace qz {

// Opaque copy: every alpha byte 255 (RGB32 carries no alpha). Reading an
// RGB32 frame into opaque BGRA is the same operation.
bool bgra_to_rgb32(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int width,
                   int height) noexcept;

// Y plane, then interleaved U, V at half resolution in both directions.
bool bgra_to_nv12(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst_y, ptrdiff_t dst_stride_y, uint8_t* dst_uv,
                  ptrdiff_t dst_stride_uv, int width, int height) noexcept;
bool bgra_to_nv12_reference(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst_y, ptrdiff_t dst_stride_y,
                            uint8_t* dst_uv, ptrdiff_t dst_stride_uv, int width, int height) noexcept;

// Y0 U Y1 V per pixel pair.
bool bgra_to_yuy2(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int width,
                  int height) noexcept;
bool bgra_to_yuy2_reference(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int width,
                            int height) noexcept;

}  // namespace qz
