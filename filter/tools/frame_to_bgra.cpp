#include "filter/tools/frame_to_bgra.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz::capture {
namespace {

uint8_t clamp_byte(double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// BT.709 limited range to B, G, R.
void yuv_to_bgr(uint8_t y, uint8_t u, uint8_t v, uint8_t* out) {
    double l = (double(y) - 16.0) / 219.0;
    double cb = (double(u) - 128.0) / 224.0;
    double cr = (double(v) - 128.0) / 224.0;
    double r = l + 1.5748 * cr;
    double g = l - 0.1873 * cb - 0.4681 * cr;
    double b = l + 1.8556 * cb;
    out[0] = clamp_byte(b * 255.0);
    out[1] = clamp_byte(g * 255.0);
    out[2] = clamp_byte(r * 255.0);
    out[3] = 255;
}

}  // namespace

uint64_t sample_bytes(SampleFormat format, uint32_t w, uint32_t h) {
    uint64_t px = uint64_t(w) * h;
    switch (format) {
        case SampleFormat::RGB32:
        case SampleFormat::ARGB32: return px * 4;
        case SampleFormat::NV12: return (w % 2 || h % 2) ? 0 : px * 3 / 2;
        case SampleFormat::YUY2: return (w % 2) ? 0 : px * 2;
    }
    return 0;
}

std::vector<uint8_t> frame_to_bgra(SampleFormat format, const std::vector<uint8_t>& s, uint32_t w, uint32_t h) {
    uint64_t bytes = sample_bytes(format, w, h);
    if (bytes == 0 || s.size() != bytes) return {};
    std::vector<uint8_t> out(size_t(w) * h * 4);
    const size_t stride = size_t(w) * 4;
    switch (format) {
        case SampleFormat::RGB32:
        case SampleFormat::ARGB32:
            for (uint32_t y = 0; y < h; ++y) std::memcpy(&out[y * stride], &s[(h - 1 - y) * stride], stride);
            if (format == SampleFormat::RGB32)
                for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
            break;
        case SampleFormat::NV12: {
            const uint8_t* uv = s.data() + size_t(w) * h;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* c = uv + size_t(y / 2) * w + (x & ~1u);
                    yuv_to_bgr(s[size_t(y) * w + x], c[0], c[1], &out[y * stride + x * 4]);
                }
            break;
        }
        case SampleFormat::YUY2:
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; x += 2) {
                    const uint8_t* p = &s[size_t(y) * w * 2 + x * 2];
                    yuv_to_bgr(p[0], p[1], p[3], &out[y * stride + x * 4]);
                    yuv_to_bgr(p[2], p[1], p[3], &out[y * stride + (x + 1) * 4]);
                }
            break;
    }
    return out;
}

}  // namespace qz::capture
