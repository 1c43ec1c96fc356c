#pragma once
// Row-by-row copy of one plane between two strides (a mapped texture into
// a tightly packed frame, a bottom-up frame into a top-down one). Strides
// in bytes; a negative height reads the source bottom-up. Pure: both trees.
#include <cstddef>
#include <cstdint>

namespace qz {

// Copies `height` rows of `row_bytes` bytes; one memcpy when both strides
// are row_bytes. False for a null plane or a zero size.
bool copy_plane(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, size_t row_bytes,
                int height) noexcept;

}  // namespace qz
