#pragma once
// What every conversion does first: a negative height turns the source
// upside down (its first row becomes its last), and a rounding rule for
// values computed in double precision. Internal to convert/.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qz::convert_detail {

// Reads the source bottom-up when height is negative; returns the height.
template <class Byte>
inline int turn_source(Byte*& src, ptrdiff_t& src_stride, int height) noexcept {
    if (height >= 0) return height;
    height = -height;
    src += (height - 1) * src_stride;
    src_stride = -src_stride;
    return height;
}

// floor(v + 0.5) clamped to 0..255.
inline uint8_t to_byte(double v) noexcept { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

}  // namespace qz::convert_detail
