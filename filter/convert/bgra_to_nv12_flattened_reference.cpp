// The pass's arithmetic, written plainly. The BT.709 constants are taken as
// the exact decimal fractions 0.2126 = 2126 / 10000 and so on, and every
// value is kept as an integer numerator over a common denominator, so that
// floor(v + 0.5) is decided exactly (halves round up). The clamps of the
// formulas never bite on exact values; they are kept as written.
#include "filter/convert/bgra_to_nv12_flattened.h"

#include <algorithm>

namespace qz {
namespace {

constexpr int64_t kR = 2126, kG = 7152, kB = 722, kUnit = 10000;  // luma weights / kUnit

// The channel values of one pixel: numerator / denominator, 0..1.
struct Rgb {
    int64_t r, g, b;
};

// rgb(p): limited range expanded (saturate((v * 255 - 16) / 219)), then
// straight alpha multiplied out.
int64_t denominator(BgraEncoding e) noexcept { return (e.limitedRange ? 219 : 255) * (e.straightAlpha ? 255 : 1); }

Rgb rgb_of(const uint8_t* bgra, BgraEncoding e) noexcept {
    auto value = [&](uint8_t c) -> int64_t {
        int64_t v = e.limitedRange ? std::clamp<int64_t>(int64_t{c} - 16, 0, 219) : c;
        if (e.straightAlpha) v *= bgra[3];
        return v;
    };
    return {value(bgra[2]), value(bgra[1]), value(bgra[0])};
}

// floor(num / den) for den > 0.
int64_t floor_div(int64_t num, int64_t den) noexcept { return num >= 0 ? num / den : -((-num + den - 1) / den); }

// floor(clamp(base + scale * x / den, lo, hi) + 0.5) with base, lo, hi whole.
uint8_t rounded(int64_t base, int64_t scaleTimesX, int64_t den, int64_t lo, int64_t hi) noexcept {
    const int64_t v = floor_div(2 * scaleTimesX + (2 * base + 1) * den, 2 * den);
    return static_cast<uint8_t>(std::clamp(v, lo, hi));
}

// Y = floor(clamp(16 + 219 (0.2126 R + 0.7152 G + 0.0722 B), 16, 235) + 0.5)
uint8_t luma(const Rgb& c, int64_t d) noexcept {
    return rounded(16, 219 * (kR * c.r + kG * c.g + kB * c.b), kUnit * d, 16, 235);
}

// c = mean of the block; y = luma weights of c;
// Cb = floor(clamp(128 + 112 (c.b - y) / 0.9278, 16, 240) + 0.5)
// Cr = floor(clamp(128 + 112 (c.r - y) / 0.7874, 16, 240) + 0.5)
void chroma(const Rgb& sum, int64_t d, uint8_t* cb, uint8_t* cr) noexcept {
    const int64_t mean = 4 * d;                                              // sum / mean is the block's mean value
    const int64_t bMinusY = (kUnit - kB) * sum.b - kR * sum.r - kG * sum.g;  // (c.b - y) * kUnit * mean
    const int64_t rMinusY = (kUnit - kR) * sum.r - kG * sum.g - kB * sum.b;
    *cb = rounded(128, 112 * bMinusY, (kUnit - kB) * mean, 16, 240);
    *cr = rounded(128, 112 * rMinusY, (kUnit - kR) * mean, 16, 240);
}

bool args_hold(const uint8_t* src, const void* a, const void* b, int width, int height) noexcept {
    return src && a && b && width >= 2 && height != 0 && height % 2 == 0;
}

// Rows top-down whatever the sign of height.
struct Source {
    const uint8_t* first;
    int64_t stride;
    const uint8_t* pixel(int x, int y) const noexcept { return first + y * stride + int64_t{x} * 4; }
};
Source source_of(const uint8_t* src, ptrdiff_t stride, int& height) noexcept {
    if (height > 0) return {src, stride};
    height = -height;
    return {src + int64_t{height - 1} * stride, -int64_t{stride}};
}

// chroma(p) of the pass: x clamped to width - 2, the block at (x, r).
void block_chroma(const Source& s, int p, int r, int width, BgraEncoding e, uint8_t* cb, uint8_t* cr) noexcept {
    const int x = std::min(p, width - 2);
    pass_chroma_reference(s.pixel(x, r), s.pixel(x + 1, r), s.pixel(x, r + 1), s.pixel(x + 1, r + 1), e, cb, cr);
}

}  // namespace

uint8_t pass_luma_reference(const uint8_t* bgra, BgraEncoding e) noexcept {
    return luma(rgb_of(bgra, e), denominator(e));
}

void pass_chroma_reference(const uint8_t* p00, const uint8_t* p01, const uint8_t* p10, const uint8_t* p11,
                           BgraEncoding e, uint8_t* cb, uint8_t* cr) noexcept {
    Rgb sum{0, 0, 0};
    for (const uint8_t* p : {p00, p01, p10, p11}) {
        const Rgb c = rgb_of(p, e);
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
    }
    chroma(sum, denominator(e), cb, cr);
}

bool bgra_to_nv12_flattened_reference(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst_y, ptrdiff_t dst_stride_y,
                                      uint8_t* dst_uv, ptrdiff_t dst_stride_uv, int width, int height,
                                      BgraEncoding e) noexcept {
    if (!args_hold(src, dst_y, dst_uv, width, height)) return false;
    const Source s = source_of(src, src_stride, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) dst_y[int64_t{y} * dst_stride_y + x] = pass_luma_reference(s.pixel(x, y), e);
    for (int r = 0; r < height; r += 2) {
        uint8_t* uv = dst_uv + int64_t{r / 2} * dst_stride_uv;
        for (int p = 0; p < width; p += 2) block_chroma(s, p, r, width, e, uv + p, uv + p + 1);
    }
    return true;
}

bool bgra_to_nv12_pass_texels_reference(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_pitch,
                                        int width, int height, BgraEncoding e) noexcept {
    if (!args_hold(src, dst, dst, width, height)) return false;
    const Source s = source_of(src, src_stride, height);
    const int rowBytes = (width + 3) / 4 * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dst + int64_t{y} * dst_pitch;
        for (int x = 0; x < rowBytes; ++x) row[x] = pass_luma_reference(s.pixel(std::min(x, width - 1), y), e);
    }
    for (int r = 0; r < height; r += 2) {
        uint8_t* row = dst + int64_t{height + r / 2} * dst_pitch;
        for (int p = 0; p < rowBytes; p += 2) block_chroma(s, p, r, width, e, row + p, row + p + 1);
    }
    return true;
}

}  // namespace qz
