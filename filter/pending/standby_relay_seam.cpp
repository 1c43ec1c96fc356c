// STAND-IN until the standby-picture and frame-relay modules land.
#include "filter/pending/standby_relay_seam.h"

#include <cstring>

namespace qz {

void fill_black_frame(int32_t subtype, uint8_t* dest, int32_t w, int32_t h) {
    size_t px = size_t(w) * size_t(h);
    if (subtype == 201) {
        // Video-range black is luma 16 with neutral chroma 128. The interleaved chroma plane
        // follows the luma and is half its size.
        std::memset(dest, 16, px);
        std::memset(dest + px, 128, px / 2);
    } else if (subtype == 301) {
        // Four bytes cover two pixels in the order Y, U, Y, V.
        for (size_t i = 0; i < px * 2; i += 4) {
            dest[i] = 16; dest[i + 1] = 128; dest[i + 2] = 16; dest[i + 3] = 128;
        }
    } else {
        for (size_t i = 0; i < px * 4; i += 4) {
            dest[i] = 0; dest[i + 1] = 0; dest[i + 2] = 0; dest[i + 3] = 255;
        }
    }
}

void fill_standby_frame(StandbyCache& c, int32_t subtype, uint8_t* dest, int32_t w, int32_t h) {
    // The factors are bytes per two pixels, which keeps NV12's 1.5 bytes in integers: 1920 x 1080
    // x 3 / 2 = 3110400.
    size_t size = size_t(w) * size_t(h) * (subtype == 201 ? 3 : subtype == 301 ? 4 : 8) / 2;
    // The picture is composed only when the format or size changes; other calls just copy it. dest
    // must hold size bytes.
    if (c.subtype != subtype || c.width != w || c.height != h || c.bytes.size() != size) {
        c.bytes.resize(size);
        fill_black_frame(subtype, c.bytes.data(), w, h);
        c.subtype = subtype;
        c.width = w;
        c.height = h;
    }
    std::memcpy(dest, c.bytes.data(), size);
}

}  // namespace qz
