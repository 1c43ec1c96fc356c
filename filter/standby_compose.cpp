/*
 * Builds a still video frame in memory: a checkerboard, an optional logo blended over it and
 * optional text, all converted to the requested pixel layout. compose_standby_frame drives the
 * work: it checks the size, gets positions from the geometry step, draws on a top-down BGRA canvas
 * and converts that canvas last, so the drawing steps need no knowledge of NV12 or YUY2. Text goes
 * through a painter callback, which keeps platform drawing out of this code. fill_black_frame
 * stands apart and writes black straight into the caller's buffer.
 */
#include "filter/standby_compose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {
namespace {

struct Yuv {
    double y, cb, cr;
};

// Input bytes are in B, G, R order. The divisors are the largest values b - l and r - l can reach,
// so chroma spans 16 to 240: pure blue has l = 0.0722, b - l = 0.9278 and cb = 240. White gives y
// = 235 with both chroma values at 128.
Yuv bt709_limited(const uint8_t* bgra) {
    const double b = bgra[0] / 255.0, g = bgra[1] / 255.0, r = bgra[2] / 255.0;
    const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {l * 219.0 + 16.0, (b - l) * 112.0 / 0.9278 + 128.0, (r - l) * 112.0 / 0.7874 + 128.0};
}

// Rounds halves up and clamps before the cast, because converting an out-of-range double to
// uint8_t is undefined.
uint8_t to_byte(double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// Even sides are required where chroma is shared: the NV12 conversion reads 2 x 2 blocks and the
// YUY2 one reads pixel x + 1, so an odd side would run past the canvas.
bool layout_holds(StandbyLayout layout, uint32_t w, uint32_t h) {
    if (w == 0 || h == 0 || w > kStandbyMaxSide || h > kStandbyMaxSide) return false;
    switch (layout) {
        case StandbyLayout::Nv12: return w % 2 == 0 && h % 2 == 0;
        case StandbyLayout::Yuy2: return w % 2 == 0;
        case StandbyLayout::Rgb: return true;
    }
    return false;
}

// The tile must not be zero, as it is a divisor; standby_geometry gives at least 16.
void draw_checkerboard(uint8_t* canvas, uint32_t w, uint32_t h, uint32_t tile) {
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = canvas + size_t(y) * w * 4;
        const uint32_t cy = y / tile;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* c = ((cy + x / tile) % 2 != 0) ? kCheckerDark : kCheckerLight;
            row[x * 4 + 0] = c[0];
            row[x * 4 + 1] = c[1];
            row[x * 4 + 2] = c[2];
            row[x * 4 + 3] = 255;
        }
    }
}

// Scales by nearest neighbour while blending. The logo's colours are taken as straight alpha, and
// the canvas alpha is left as the checkerboard set it.
void blend_logo(uint8_t* canvas, uint32_t w, const StandbyGeometry& g, const uint8_t* logo, uint32_t lw,
                uint32_t lh) {
    for (uint32_t i = 0; i < g.logoHeight; ++i) {
        // The product is widened to 64 bits before dividing. With lh = 100 and logoHeight = 50,
        // row i = 49 samples source row 98.
        const uint32_t sy = std::min<uint32_t>(uint32_t(uint64_t(lh) * i / g.logoHeight), lh - 1);
        const uint8_t* src_row = logo + size_t(sy) * lw * 4;
        uint8_t* dst_row = canvas + (size_t(g.logoTop + i) * w + g.logoLeft) * 4;
        for (uint32_t j = 0; j < g.logoWidth; ++j) {
            const uint32_t sx = std::min<uint32_t>(uint32_t(uint64_t(lw) * j / g.logoWidth), lw - 1);
            const uint8_t* s = src_row + size_t(sx) * 4;
            uint8_t* d = dst_row + size_t(j) * 4;
            const uint32_t a = s[3];
            // Adding 127 rounds to nearest: a = 128, s = 255, d = 0 gives 32767 / 255 = 128.
            for (int c = 0; c < 3; ++c) d[c] = uint8_t((a * s[c] + (255 - a) * d[c] + 127) / 255);
        }
    }
}

}  // namespace

// Every code other than NV12 and YUY2 takes the RGB layout.
StandbyLayout standby_layout(SubtypeCode code) {
    switch (code) {
        case SubtypeCode::NV12: return StandbyLayout::Nv12;
        case SubtypeCode::YUY2: return StandbyLayout::Yuy2;
        default: return StandbyLayout::Rgb;
    }
}

StandbyGeometry standby_geometry(uint32_t w, uint32_t h, uint32_t logo_w, uint32_t logo_h, bool has_text) {
    StandbyGeometry g{};
    g.tile = std::max<uint32_t>(16, std::min(w, h) / 24);
    if (logo_w != 0 && logo_h != 0) {
        // scale = min(22 h / (100 lh), 3 w / (10 lw)), compared and applied
        // as exact fractions.
        const uint64_t W = w, H = h, LW = logo_w, LH = logo_h;
        // Cross-multiplied form of 3w / (10 lw) <= 22h / (100 lh), so no fraction is rounded
        // before the choice. For a 400 x 200 logo on 1920 x 1080 it compares 11520000 with
        // 9504000, so height limits the scale and the logo becomes 475 x 237.
        if (30 * W * LH <= 22 * H * LW) {
            g.logoWidth = uint32_t(3 * W * LW / (10 * LW));
            g.logoHeight = uint32_t(3 * W * LH / (10 * LW));
        } else {
            g.logoWidth = uint32_t(22 * H * LW / (100 * LH));
            g.logoHeight = uint32_t(22 * H * LH / (100 * LH));
        }
    }
    uint32_t top = (h - g.logoHeight) / 2;
    // The min keeps the unsigned subtraction from wrapping. In the 1920 x 1080 example top goes
    // from 421 to 331, leaving room for text below.
    if (has_text) top -= std::min(top, h / 12);
    g.logoTop = top;
    g.logoLeft = (w - g.logoWidth) / 2;
    g.text.left = int32_t(w / 10);
    // Text starts h / 28 under the logo: 331 + 38 + 237 = 606. Without a logo logoHeight is 0, and
    // the text starts just under top.
    g.text.top = int32_t(top + h / 28 + g.logoHeight);
    g.text.right = int32_t(w - w / 10);
    g.text.bottom = int32_t(h - h / 10);
    g.text.fontHeight = int32_t(std::max<uint32_t>(12, std::min(w, h) / 30));
    return g;
}

void convert_standby_canvas(StandbyLayout layout, const uint8_t* canvas, uint32_t w, uint32_t h,
                            std::vector<uint8_t>& out) {
    const size_t pixels = size_t(w) * h;
    switch (layout) {
        case StandbyLayout::Rgb: {
            out.resize(pixels * 4);
            const size_t stride = size_t(w) * 4;
            for (uint32_t y = 0; y < h; ++y) {
                // The RGB output is bottom-up, so canvas row 0 lands in the last output row.
                uint8_t* dst = out.data() + size_t(h - 1 - y) * stride;
                std::memcpy(dst, canvas + size_t(y) * stride, stride);
                for (uint32_t x = 0; x < w; ++x) dst[x * 4 + 3] = 255;
            }
            return;
        }
        case StandbyLayout::Nv12: {
            out.resize(pixels + pixels / 2);
            uint8_t* luma = out.data();
            uint8_t* chroma = out.data() + pixels;
            for (uint32_t y = 0; y < h; y += 2) {
                for (uint32_t x = 0; x < w; x += 2) {
                    // Chroma is summed unrounded over the four pixels and rounded once, after
                    // averaging.
                    double cb = 0, cr = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy) {
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            const size_t at = size_t(y + dy) * w + x + dx;
                            const Yuv v = bt709_limited(canvas + at * 4);
                            luma[at] = to_byte(v.y);
                            cb += v.cb;
                            cr += v.cr;
                        }
                    }
                    // One CbCr pair serves two columns, so the even x is also the pair's byte
                    // offset in its row.
                    uint8_t* uv = chroma + size_t(y / 2) * w + x;
                    uv[0] = to_byte(cb / 4);
                    uv[1] = to_byte(cr / 4);
                }
            }
            return;
        }
        case StandbyLayout::Yuy2: {
            out.resize(pixels * 2);
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* src = canvas + size_t(y) * w * 4;
                uint8_t* dst = out.data() + size_t(y) * w * 2;
                for (uint32_t x = 0; x < w; x += 2) {
                    const Yuv a = bt709_limited(src + size_t(x) * 4);
                    const Yuv b = bt709_limited(src + size_t(x + 1) * 4);
                    // Byte order is Y0, Cb, Y1, Cr, with the chroma averaged over the two pixels.
                    dst[x * 2 + 0] = to_byte(a.y);
                    dst[x * 2 + 1] = to_byte((a.cb + b.cb) / 2);
                    dst[x * 2 + 2] = to_byte(b.y);
                    dst[x * 2 + 3] = to_byte((a.cr + b.cr) / 2);
                }
            }
            return;
        }
    }
}

bool compose_standby_frame(StandbyLayout layout, uint32_t w, uint32_t h, std::span<const uint8_t> logo, uint32_t logo_w,
                           uint32_t logo_h, std::u16string_view text, std::vector<uint8_t>& out,
                           const StandbyTextPainter& paint_text) {
    if (!layout_holds(layout, w, h)) return false;
    // A logo buffer too small for its stated size counts as no logo; the frame is still composed.
    const bool has_logo =
        logo_w != 0 && logo_h != 0 && logo.size() >= uint64_t(logo_w) * logo_h * 4;
    const StandbyGeometry g = standby_geometry(w, h, has_logo ? logo_w : 0, has_logo ? logo_h : 0, !text.empty());

    std::vector<uint8_t> canvas(size_t(w) * h * 4);
    draw_checkerboard(canvas.data(), w, h, g.tile);
    if (has_logo) blend_logo(canvas.data(), w, g, logo.data(), logo_w, logo_h);
    if (!text.empty() && paint_text) {
        // A painter failure returns before the conversion, so out keeps its earlier contents.
        if (!paint_text(canvas.data(), w, h, g.text, text)) return false;
    }
    convert_standby_canvas(layout, canvas.data(), w, h, out);
    return true;
}

// dest must hold frame_bytes(code, w, h) bytes. Black in the YUV formats is luma 16 with neutral
// chroma 128, matching bt709_limited.
void fill_black_frame(SubtypeCode code, uint8_t* dest, uint32_t w, uint32_t h) {
    const size_t size = frame_bytes(code, w, h);
    const size_t pixels = size_t(w) * h;
    switch (code) {
        case SubtypeCode::NV12:
            std::memset(dest, 16, pixels);
            std::memset(dest + pixels, 128, size - pixels);
            return;
        case SubtypeCode::YUY2:
            // Even bytes of YUY2 are luma, odd ones chroma.
            for (size_t i = 0; i < size; ++i) dest[i] = (i % 2 == 0) ? 16 : 128;
            return;
        case SubtypeCode::RGB32:
        case SubtypeCode::ARGB32: {
            static constexpr uint8_t kOpaqueBlack[4] = {0, 0, 0, 255};
            for (size_t i = 0; i < pixels; ++i) std::memcpy(dest + i * 4, kOpaqueBlack, 4);
            return;
        }
    }
}

}  // namespace qz
