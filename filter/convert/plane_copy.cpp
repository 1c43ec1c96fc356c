/*
 * Copies plane rows with memcpy once turn_source has settled the reading direction, so source and
 * destination must not overlap.
 */
#include "filter/convert/plane_copy.h"

#include "filter/convert/convert_rows.h"

#include <cstring>

namespace qz {

bool copy_plane(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, size_t row_bytes,
                int height) noexcept {
    if (!src || !dst || row_bytes == 0 || height == 0) return false;
    height = convert_detail::turn_source(src, src_stride, height);
    // Tested after turning: a packed source read bottom-up now has a negative stride, so it takes
    // the row loop, which reverses the rows.
    if (src_stride == ptrdiff_t(row_bytes) && dst_stride == ptrdiff_t(row_bytes)) {
        std::memcpy(dst, src, row_bytes * size_t(height));
        return true;
    }
    for (int y = 0; y < height; ++y) std::memcpy(dst + y * dst_stride, src + y * src_stride, row_bytes);
    return true;
}

}  // namespace qz
