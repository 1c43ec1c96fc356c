/*
 * Composes a standby frame on a top-down BGRA canvas and converts it to the requested format as
 * the last step. compose_standby_frame checks the size, takes the placement from standby_geometry,
 * then lays down the checkerboard, the logo and the text in that order, because each step draws
 * over the one before. No state is kept between calls. fill_black_frame stands apart and writes
 * straight into the caller's buffer without a canvas.
 */
#include "filter/standby/standby_compose.h"

#include "filter/convert/convert_from_bgra.h"

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

bool format_fits(const VideoFormat* format, uint32_t w, uint32_t h) {
    // A null format is answered here too, so the result of video_format can be passed in
    // unchecked.
    if (!format || w == 0 || h == 0 || w > kStandbyMaxSide || h > kStandbyMaxSide) return false;
    return format_holds(*format, w, h);
}

// The top-down BGRA canvas (alpha ignored) in the format's bytes.
void convert_canvas(const VideoFormat& format, const uint8_t* canvas, uint32_t w, uint32_t h,
                    std::vector<uint8_t>& out) {
    out.resize(frame_bytes(format.code, w, h));
    const int width = int(w), height = int(h);
    const ptrdiff_t stride = ptrdiff_t(w) * 4;
    switch (format.channel) {
        // The negative height asks for bottom-up rows, while the canvas stays top-down. The YUV
        // layouts keep the canvas order and pass a positive height.
        case ChannelFormat::RGB32: bgra_to_rgb32(canvas, stride, out.data(), stride, width, -height); return;
        case ChannelFormat::NV12:
            // The chroma plane begins right after the w × h luma bytes, and its rows are w bytes
            // long as well.
            bgra_to_nv12(canvas, stride, out.data(), w, out.data() + size_t(w) * h, w, width, height);
            return;
        case ChannelFormat::YUY2: bgra_to_yuy2(canvas, stride, out.data(), ptrdiff_t(w) * 2, width, height); return;
    }
}

void draw_checkerboard(uint8_t* canvas, uint32_t w, uint32_t h, uint32_t tile) {
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = canvas + size_t(y) * w * 4;
        const uint32_t cy = y / tile;
        for (uint32_t x = 0; x < w; ++x) {
            // An even sum of cell indices is light, so (0, 0) is light. With tile 45, pixel (675,
            // 450) is in cell (15, 10), sum 25, and is dark.
            const uint8_t* c = ((cy + x / tile) % 2 != 0) ? kCheckerDark : kCheckerLight;
            row[x * 4 + 0] = c[0];
            row[x * 4 + 1] = c[1];
            row[x * 4 + 2] = c[2];
            row[x * 4 + 3] = 255;
        }
    }
}

void blend_logo(uint8_t* canvas, uint32_t w, const StandbyGeometry& g, const uint8_t* logo, uint32_t lw, uint32_t lh) {
    for (uint32_t i = 0; i < g.logoHeight; ++i) {
        // Nearest source row, rounded down, with the product in 64 bits. With 282 rows drawn as
        // 102, row 101 reads 282 × 101 / 102 = 279. A drawn height of 0 skips the loop and so the
        // division.
        const uint32_t sy = std::min<uint32_t>(uint32_t(uint64_t(lh) * i / g.logoHeight), lh - 1);
        const uint8_t* src_row = logo + size_t(sy) * lw * 4;
        uint8_t* dst_row = canvas + (size_t(g.logoTop + i) * w + g.logoLeft) * 4;
        for (uint32_t j = 0; j < g.logoWidth; ++j) {
            const uint32_t sx = std::min<uint32_t>(uint32_t(uint64_t(lw) * j / g.logoWidth), lw - 1);
            const uint8_t* s = src_row + size_t(sx) * 4;
            uint8_t* d = dst_row + size_t(j) * 4;
            const uint32_t a = s[3];
            // Adding 127 rounds to nearest: alpha 128 with source 0 over 255 gives (127 × 255 +
            // 127) / 255 = 127. Alpha 0 keeps the canvas value and 255 replaces it. The canvas
            // alpha is not touched.
            for (int c = 0; c < 3; ++c) d[c] = uint8_t((a * s[c] + (255 - a) * d[c] + 127) / 255);
        }
    }
}

}  // namespace

StandbyGeometry standby_geometry(uint32_t w, uint32_t h, uint32_t logo_w, uint32_t logo_h, bool has_text) {
    StandbyGeometry g{};
    // The floor of 16 also keeps the divisor in draw_checkerboard above 0. At 176 × 144 the
    // quotient is 6, so the tile is 16.
    g.tile = std::max<uint32_t>(16, std::min(w, h) / 24);
    if (logo_w != 0 && logo_h != 0) {
        // scale = min(22 h / (100 lh), 3 w / (10 lw)), compared and applied
        // as exact fractions.
        const uint64_t W = w, H = h, LW = logo_w, LH = logo_h;
        // Both sides are the two scales multiplied out, so nothing is rounded before the choice.
        // For 1920 × 1080 and a 1053 × 282 logo, 16243200 <= 25019280, so the width limits: 576
        // wide and 1624320 / 10530 = 154 high.
        if (30 * W * LH <= 22 * H * LW) {
            g.logoWidth = uint32_t(3 * W * LW / (10 * LW));
            g.logoHeight = uint32_t(3 * W * LH / (10 * LW));
        } else {
            g.logoWidth = uint32_t(22 * H * LW / (100 * LH));
            g.logoHeight = uint32_t(22 * H * LH / (100 * LH));
        }
    }
    // The drawn logo is at most 0.22 h high and 0.3 w wide, so these unsigned subtractions cannot
    // wrap.
    uint32_t top = (h - g.logoHeight) / 2;
    // The min stops the shift at the top edge. At 1920 × 1080 with that logo, top goes from 463 to
    // 463 - 90 = 373.
    if (has_text) top -= std::min(top, h / 12);
    g.logoTop = top;
    g.logoLeft = (w - g.logoWidth) / 2;
    g.text.left = int32_t(w / 10);
    g.text.top = int32_t(top + h / 28 + g.logoHeight);
    g.text.right = int32_t(w - w / 10);
    g.text.bottom = int32_t(h - h / 10);
    g.text.fontHeight = int32_t(std::max<uint32_t>(12, std::min(w, h) / 30));
    return g;
}

bool compose_standby_frame(SubtypeCode code, uint32_t w, uint32_t h, std::span<const uint8_t> logo, uint32_t logo_w,
                           uint32_t logo_h, std::u16string_view text, std::vector<uint8_t>& out,
                           const StandbyTextPainter& paint_text) {
    const VideoFormat* format = video_format(code);
    // This must come before the canvas is allocated: it limits the canvas to 8192 × 8192 × 4 bytes
    // and keeps a null format from being dereferenced below.
    if (!format_fits(format, w, h)) return false;
    const bool has_logo = logo_w != 0 && logo_h != 0 && logo.size() >= uint64_t(logo_w) * logo_h * 4;
    const StandbyGeometry g = standby_geometry(w, h, has_logo ? logo_w : 0, has_logo ? logo_h : 0, !text.empty());

    std::vector<uint8_t> canvas(size_t(w) * h * 4);
    draw_checkerboard(canvas.data(), w, h, g.tile);
    if (has_logo) blend_logo(canvas.data(), w, g, logo.data(), logo_w, logo_h);
    if (!text.empty() && paint_text) {
        // Conversion comes later, so a painter failure leaves `out` as the caller passed it.
        if (!paint_text(canvas.data(), w, h, g.text, text)) return false;
    }
    convert_canvas(*format, canvas.data(), w, h, out);
    return true;
}

void fill_black_frame(SubtypeCode code, uint8_t* dest, uint32_t w, uint32_t h) {
    const size_t size = frame_bytes(code, w, h);
    const size_t pixels = size_t(w) * h;
    switch (code) {
        case SubtypeCode::NV12:
            std::memset(dest, 16, pixels);
            // What follows the luma is chroma: a 4 × 2 frame has 12 bytes, 8 of 16 and then 4 of
            // 128.
            std::memset(dest + pixels, 128, size - pixels);
            return;
        case SubtypeCode::YUY2:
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
