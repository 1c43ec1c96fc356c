#pragma once
// BGRA to NV12 as the RGB32 intake's NV12 pass computes it: the producer's
// BGRA (full or limited range, opaque, straight or premultiplied alpha) is
// expanded to full range, straight alpha is multiplied out (flattened on
// black), then BT.709 limited-range luma per pixel and chroma from the mean
// of each 2 x 2 block, every value floor(v + 0.5) clamped to 16..235 (luma)
// and 16..240 (chroma). Pure: both trees.
//
// Frames are strided: src rows src_stride bytes apart (a negative height
// reads the rows bottom-up), the Y plane and the interleaved Cb, Cr plane
// each with their own stride. The width is at least 2 and the height even;
// a chroma row holds (width + 1) / 2 pairs, the last one of an odd width
// taken from the last two pixels (the pass's right-edge clamp).
//
//   bgra_to_nv12_flattened             the fast path (what the CPU pass runs)
//   bgra_to_nv12_flattened_reference   the plain formulas, the oracle
#include <cstddef>
#include <cstdint>

namespace qz {

// How a BGRA source encodes its values (the channel header's colorRange
// and alphaMode).
struct BgraEncoding {
    bool limitedRange = false;   // code values 16..235 stand for 0..1
    bool straightAlpha = false;  // colour not yet multiplied by alpha
};

// From the header's colorRange (2 limited) and alphaMode (1 straight).
constexpr BgraEncoding bgra_encoding(uint32_t colorRange, uint32_t alphaMode) noexcept {
    return {colorRange == 2, alphaMode == 1};
}

// False (nothing written) for a width below 2, a zero or odd height, or a
// missing plane.
bool bgra_to_nv12_flattened(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst_y, ptrdiff_t dst_stride_y,
                            uint8_t* dst_uv, ptrdiff_t dst_stride_uv, int width, int height,
                            BgraEncoding encoding) noexcept;
bool bgra_to_nv12_flattened_reference(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst_y, ptrdiff_t dst_stride_y,
                                      uint8_t* dst_uv, ptrdiff_t dst_stride_uv, int width, int height,
                                      BgraEncoding encoding) noexcept;

// The pass's output texture as bytes: height luma rows and height / 2
// chroma rows of ((width + 3) / 4) * 4 bytes, dst_pitch apart. Bytes past
// the width repeat the edge as the pass's clamps do (luma: the last pixel;
// chroma: the pair at width - 2). NV12 frames are its first width bytes
// per row. Same limits as above.
bool bgra_to_nv12_pass_texels_reference(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_pitch,
                                        int width, int height, BgraEncoding encoding) noexcept;

// The reference's two values for test tables: luma of one pixel, and
// Cb, Cr of the 2 x 2 block p00 p01 / p10 p11 (each a BGRA pixel).
uint8_t pass_luma_reference(const uint8_t* bgra, BgraEncoding encoding) noexcept;
void pass_chroma_reference(const uint8_t* p00, const uint8_t* p01, const uint8_t* p10, const uint8_t* p11,
                           BgraEncoding encoding, uint8_t* cb, uint8_t* cr) noexcept;

}  // namespace qz
