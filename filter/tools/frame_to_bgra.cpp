/*
 * Checks that a sample is exactly one frame of its format, then picks the conversion and the row
 * layout that turn it into tightly packed, top-down BGRA.
 */
#include "filter/tools/frame_to_bgra.h"

#include "filter/convert/convert_from_bgra.h"
#include "filter/convert/convert_to_bgra.h"
#include "filter/convert/plane_copy.h"

namespace qz::capture {

uint64_t sample_bytes(SubtypeCode format, uint32_t w, uint32_t h) {
    const VideoFormat* f = video_format(format);
    return f && format_holds(*f, w, h) ? frame_bytes(format, w, h) : 0;
}

std::vector<uint8_t> frame_to_bgra(SubtypeCode format, const std::vector<uint8_t>& s, uint32_t w, uint32_t h) {
    const uint64_t bytes = sample_bytes(format, w, h);
    if (bytes == 0 || s.size() != bytes) return {};
    std::vector<uint8_t> out(size_t(w) * h * 4);
    const int width = int(w), height = int(h);
    const ptrdiff_t stride = ptrdiff_t(w) * 4;
    switch (format) {
        // The negative height flips the bottom-up rows while copying.
        case SubtypeCode::RGB32: bgra_to_rgb32(s.data(), stride, out.data(), stride, width, -height); break;
        case SubtypeCode::ARGB32: copy_plane(s.data(), stride, out.data(), stride, size_t(stride), -height); break;
        case SubtypeCode::NV12:
            // The chroma plane follows w * h luma bytes, at offset 921600 for 1280x720, and its
            // rows are also w bytes long.
            nv12_to_bgra(s.data(), w, s.data() + size_t(w) * h, w, out.data(), stride, width, height);
            break;
        case SubtypeCode::YUY2: yuy2_to_bgra(s.data(), ptrdiff_t(w) * 2, out.data(), stride, width, height); break;
    }
    return out;
}

}  // namespace qz::capture
