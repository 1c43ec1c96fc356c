/*
 * Builds moving test pictures that carry their own frame number, and checks received frames
 * against them byte by byte. NV12 and YUY2 share one base pattern: fill_test_frame computes it
 * pixel by pixel, while PatternWriter prepares tables once and then copies rows out of them. The
 * checking functions read the number from the stamp in the frame, regenerate the picture for that
 * number and compare. The RGB pattern has a stamp of its own, made of black and white blocks, and
 * is checked either as a bottom-up image or after conversion to NV12.
 */
#include "filter/test_producer/test_pattern.h"

#include "filter/convert/bgra_to_nv12_flattened.h"
#include "filter/media/media_types.h"

#include <cstring>
#include <vector>

namespace qz::testpattern {
namespace {

constexpr ChannelFormat kNV12 = ChannelFormat::NV12;
constexpr ChannelFormat kYUY2 = ChannelFormat::YUY2;

// Frame n is the base picture moved by (4n, 2n) pixels: pixel (x, y) shows
// base point (u, v) = (x + 4n, y + 2n). The base repeats every 64 pixels in
// luma and every 256 in chroma, so a writer can prepare its rows once.
constexpr uint32_t kLumaPeriod = 64;     // pixels, both directions
constexpr uint32_t kChromaPeriod = 128;  // chroma values (two pixels each)
// The sum may wrap at 2^32 for large frame numbers. That does not disturb the pattern, because
// 2^32 is a multiple of both periods, 64 and 256.
uint32_t base_u(uint32_t x, uint32_t n) noexcept { return x + 4 * n; }
uint32_t base_v(uint32_t y, uint32_t n) noexcept { return y + 2 * n; }

// A checkerboard of 32-pixel cells. Dark cells ramp from 40 to 55 along u and bright ones from 200
// to 215 along v, so a shift in either direction changes bytes inside a cell too. For example (5,
// 0) gives 45 and (40, 5) gives 205.
uint8_t base_luma(uint32_t u, uint32_t v) noexcept {
    const uint32_t cell = (u / 32 + v / 32) & 1;
    return static_cast<uint8_t>(cell ? 200 + (v & 15) : 40 + (u & 15));
}
// Cb depends on the column alone and Cr on the row alone, both within 64 to 191. One step takes
// two pixels: u = 2 gives 65, and u = 256 is back at 64.
uint8_t base_cb(uint32_t u) noexcept { return static_cast<uint8_t>(64 + (u / 2) % kChromaPeriod); }
uint8_t base_cr(uint32_t v) noexcept { return static_cast<uint8_t>(64 + (v / 2) % kChromaPeriod); }

uint8_t luma(uint32_t x, uint32_t y, uint32_t n) noexcept { return base_luma(base_u(x, n), base_v(y, n)); }
// NV12 chroma sample (cx, cy) covers pixels (2cx, 2cy); YUY2's pair cx of
// row y covers pixels (2cx, y).
uint8_t cb(uint32_t cx, uint32_t n) noexcept { return base_cb(base_u(2 * cx, n)); }
uint8_t cr(uint32_t y, uint32_t n) noexcept { return base_cr(base_v(y, n)); }

// Answers 0 for a format or size the pattern does not support, which callers treat as a refusal.
// The minimum of 16 × 2 gives 32 luma samples, enough for the 20 stamp bytes.
uint64_t bytes_of(ChannelFormat format, uint32_t w, uint32_t h) noexcept {
    const VideoFormat* f = video_format(format);
    if (w < 16 || h < 2 || (format != kNV12 && format != kYUY2) || !format_holds(*f, w, h)) return 0;
    return frame_bytes(format, w, h);
}

// Byte i of the stamp (little-endian words).
void make_stamp(ChannelFormat format, uint32_t w, uint32_t h, uint32_t n, uint8_t* out) noexcept {
    // The frame number is the second word, so read_test_stamp finds it at bytes 4 to 7. Width,
    // height and format let it reject frames of another layout that happen to have the same byte
    // count.
    const uint32_t words[5] = {0x50545A51u /* "QZTP" */, n, w, h, static_cast<uint32_t>(format)};
    std::memcpy(out, words, sizeof words);
}

// Expected byte at offset `off` of the frame, stamp aside.
template <class Visit>
void for_each_byte(ChannelFormat format, uint32_t w, uint32_t h, uint32_t n, Visit&& visit) {
    if (format == kNV12) {
        uint64_t off = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) visit(off++, luma(x, y, n));
        // Chroma follows the luma plane as interleaved Cb, Cr pairs, one for each 2 × 2 block. cr
        // takes a luma row, hence 2 * cy.
        for (uint32_t cy = 0; cy < h / 2; ++cy)
            for (uint32_t cx = 0; cx < w / 2; ++cx) {
                visit(off++, cb(cx, n));
                visit(off++, cr(2 * cy, n));
            }
    } else {
        // Two pixels share four bytes in the order Y, Cb, Y, Cr. Chroma is kept for each row here,
        // so cr gets y itself.
        uint64_t off = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t cx = 0; cx < w / 2; ++cx) {
                visit(off++, luma(2 * cx, y, n));
                visit(off++, cb(cx, n));
                visit(off++, luma(2 * cx + 1, y, n));
                visit(off++, cr(y, n));
            }
    }
}

// The stamp sits in luma bytes: NV12 the first 20 Y bytes, YUY2 the Y bytes
// of the first 20 pixels (every other byte).
uint64_t stamp_offset(ChannelFormat format, uint32_t i) noexcept { return format == kNV12 ? i : 2 * uint64_t{i}; }

// RGB pattern: stamp bit k is the 2 x 2 block at x = 2k of rows 0 and 1.
constexpr uint32_t kStampBits = 32;

bool rgb_size_ok(uint32_t w, uint32_t h) noexcept {
    return w >= kRgbPatternMinWidth && h >= 2 && w <= 8192 && h <= 8192;
}

void rgb_pixel(uint32_t x, uint32_t y, uint32_t n, RgbPatternMode m, uint8_t* px) noexcept {
    uint32_t c[3];
    uint32_t a = 255;
    // Stamp blocks stay opaque grey in all alpha modes, so the number can be read before the
    // picture is checked. With n = 5, bits 0 and 2 are set: columns 0–1 and 4–5 are white, 2–3
    // black.
    if (y < 2 && x < 2 * kStampBits) {
        const uint32_t v = (n >> (x / 2)) & 1 ? 255 : 0;
        c[0] = c[1] = c[2] = v;
    } else {
        c[0] = (x + 3 * n) & 255;
        c[1] = (2 * y + n) & 255;
        c[2] = ((x ^ y) + 5 * n) & 255;
        if (m.alpha != AlphaMode::Opaque) a = ((x + y) * 7 + n) & 255;
        // Rounded multiplication by alpha; 200 at alpha 128 becomes 100. A colour cannot exceed
        // its alpha, as 255 maps to exactly a.
        if (m.alpha == AlphaMode::Premultiplied)
            for (uint32_t& v : c) v = (v * a + 127) / 255;
    }
    // Maps 0 to 16 and 255 to 235. It runs after premultiplication, so a fully transparent
    // premultiplied pixel holds 16 and not 0. The stamp is mapped too, but alpha is not.
    if (m.limitedRange)
        for (uint32_t& v : c) v = 16 + (v * 219 + 127) / 255;
    px[0] = uint8_t(c[0]);
    px[1] = uint8_t(c[1]);
    px[2] = uint8_t(c[2]);
    px[3] = uint8_t(a);
}

}  // namespace

bool fill_rgb_test_frame(uint32_t width, uint32_t height, uint32_t frameNumber, RgbPatternMode mode, uint8_t* frame,
                         uint64_t bytes) noexcept {
    // The byte count must match exactly: rows are packed without padding, and the top row is
    // written first.
    if (!frame || !rgb_size_ok(width, height) || bytes != uint64_t{width} * height * 4) return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) rgb_pixel(x, y, frameNumber, mode, frame + (uint64_t{y} * width + x) * 4);
    return true;
}

std::optional<uint32_t> check_rgb_relay_frame(uint32_t width, uint32_t height, RgbPatternMode mode,
                                              const uint8_t* frame, uint64_t bytes) noexcept {
    if (!frame || !rgb_size_ok(width, height) || bytes != uint64_t{width} * height * 4) return std::nullopt;
    // The relay is bottom-up: the image's top row is the last one.
    const uint8_t* top = frame + uint64_t{height - 1} * width * 4;
    // Takes one pixel from each block, with a threshold of 128 because limited range turns black
    // and white into 16 and 235. A misread number does no harm: the loop below compares the stamp
    // pixels as well, so the frame is then refused.
    uint32_t n = 0;
    for (uint32_t k = 0; k < kStampBits; ++k)
        if (top[uint64_t{2 * k} * 4] >= 128) n |= 1u << k;
    uint8_t want[4];
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = frame + uint64_t{height - 1 - y} * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            rgb_pixel(x, y, n, mode, want);
            if (std::memcmp(row + uint64_t{x} * 4, want, 4) != 0) return std::nullopt;
        }
    }
    return n;
}

std::optional<uint32_t> read_rgb_stamp(uint32_t width, uint32_t height, const uint8_t* frame, uint64_t bytes) noexcept {
    if (!frame || !rgb_size_ok(width, height) || bytes != uint64_t{width} * height * 4) return std::nullopt;
    uint32_t n = 0;
    for (uint32_t y = 0; y < 2; ++y) {
        const uint8_t* row = frame + uint64_t{height - 1 - y} * width * 4;  // image row y
        for (uint32_t x = 0; x < 2 * kStampBits; ++x) {
            const uint8_t* px = row + uint64_t{x} * 4;
            // Only pure black or white is accepted, so a limited-range stamp is not recognised
            // here. Alpha is not looked at.
            if (px[0] != px[1] || px[1] != px[2] || (px[0] != 0 && px[0] != 255)) return std::nullopt;
            const uint32_t bit = 1u << (x / 2);
            // The top left pixel of a block sets its bit; the other three must agree with it.
            if (y == 0 && x % 2 == 0) {
                if (px[0]) n |= bit;
            } else if (((n & bit) != 0) != (px[0] != 0)) {
                return std::nullopt;  // a block of two colours
            }
        }
    }
    return n;
}

std::optional<uint32_t> check_rgb_nv12_frame(uint32_t width, uint32_t height, RgbPatternMode mode, const uint8_t* frame,
                                             uint64_t bytes) {
    if (!frame || !rgb_size_ok(width, height) || width % 2 || height % 2 || bytes != uint64_t{width} * height * 3 / 2)
        return std::nullopt;
    // Each stamp block is one 2 × 2 chroma cell of a single colour, so its luma is not mixed with
    // a neighbour and lies clearly on one side of 128.
    uint32_t n = 0;
    for (uint32_t k = 0; k < kStampBits; ++k)
        if (frame[2 * k] >= 128) n |= 1u << k;  // luma of the stamp's block
    // The expected frame is made by running the regenerated RGB picture through the reference
    // converter. The comparison is exact, so a frame differing by one rounding step is refused.
    // These buffers are allocated on each call, and the function is not noexcept.
    std::vector<uint8_t> rgb(uint64_t{width} * height * 4), nv12(bytes);
    fill_rgb_test_frame(width, height, n, mode, rgb.data(), rgb.size());
    bgra_to_nv12_flattened_reference(rgb.data(), int(width) * 4, nv12.data(), int(width),
                                     nv12.data() + uint64_t{width} * height, int(width), int(width), int(height),
                                     {mode.limitedRange, mode.alpha == AlphaMode::Straight});
    if (std::memcmp(frame, nv12.data(), bytes) != 0) return std::nullopt;
    return n;
}

bool fill_test_frame(ChannelFormat format, uint32_t width, uint32_t height, uint32_t frameNumber, uint8_t* frame,
                     uint64_t bytes) noexcept {
    const uint64_t need = bytes_of(format, width, height);
    if (!frame || need == 0 || bytes != need) return false;
    // The pattern goes in first and the stamp then overwrites part of its luma; the other order
    // would erase the stamp.
    for_each_byte(format, width, height, frameNumber, [&](uint64_t off, uint8_t v) { frame[off] = v; });
    uint8_t stamp[kStampBytes];
    make_stamp(format, width, height, frameNumber, stamp);
    for (uint32_t i = 0; i < kStampBytes; ++i) frame[stamp_offset(format, i)] = stamp[i];
    return true;
}

std::optional<uint32_t> read_test_stamp(ChannelFormat format, uint32_t width, uint32_t height, const uint8_t* frame,
                                        uint64_t bytes) noexcept {
    const uint64_t need = bytes_of(format, width, height);
    if (!frame || need == 0 || bytes != need) return std::nullopt;
    uint8_t got[kStampBytes];
    for (uint32_t i = 0; i < kStampBytes; ++i) got[i] = frame[stamp_offset(format, i)];
    uint32_t n = 0;
    // The number is taken on trust at first, then the full stamp is rebuilt from it and compared.
    // That tests the marker, size and format, but the picture itself is left to check_test_frame.
    std::memcpy(&n, got + 4, 4);
    uint8_t want[kStampBytes];
    make_stamp(format, width, height, n, want);
    if (std::memcmp(got, want, kStampBytes) != 0) return std::nullopt;
    return n;
}

std::optional<uint32_t> check_test_frame(ChannelFormat format, uint32_t width, uint32_t height, const uint8_t* frame,
                                         uint64_t bytes) noexcept {
    const std::optional<uint32_t> stamped = read_test_stamp(format, width, height, frame, bytes);
    if (!stamped) return std::nullopt;
    const uint32_t n = *stamped;
    const uint64_t stampEnd = stamp_offset(format, kStampBytes - 1);
    bool ok = true;
    for_each_byte(format, width, height, n, [&](uint64_t off, uint8_t v) {
        // Skips just the stamp bytes: offsets 0 to 19 in NV12, the even offsets up to 38 in YUY2.
        // The chroma bytes between the YUY2 stamp bytes are still compared.
        if (off > stampEnd || (format == kYUY2 && off % 2)) ok = ok && frame[off] == v;
    });
    if (!ok) return std::nullopt;
    return n;
}

PatternWriter::PatternWriter(ChannelFormat format, uint32_t width, uint32_t height)
    : format_(format), width_(width), height_(height) {
    // An unsupported format or size leaves the tables empty.
    if (bytes_of(format, width, height) == 0) return;
    if (format == kNV12) {
        // Luma rows by v mod 64, chroma rows by cr value; each row long
        // enough for every start offset of a frame.
        lumaRowBytes_ = width + kLumaPeriod;
        luma_.resize(uint64_t{kLumaPeriod} * lumaRowBytes_);
        for (uint32_t v = 0; v < kLumaPeriod; ++v)
            for (uint32_t u = 0; u < lumaRowBytes_; ++u) luma_[uint64_t{v} * lumaRowBytes_ + u] = base_luma(u, v);
        // The extra 256 bytes are one full chroma period, so a copy of `width` bytes starting
        // anywhere within the first period stays inside the row.
        chromaRowBytes_ = width + 2 * kChromaPeriod;
        chroma_.resize(uint64_t{kChromaPeriod} * chromaRowBytes_);
        for (uint32_t r = 0; r < kChromaPeriod; ++r)
            for (uint32_t i = 0; i < chromaRowBytes_ / 2; ++i) {
                chroma_[uint64_t{r} * chromaRowBytes_ + 2 * i] = base_cb(2 * i);
                // Row r holds the Cr value 64 + r, which is why write looks rows up by (v / 2) mod
                // 128.
                chroma_[uint64_t{r} * chromaRowBytes_ + 2 * i + 1] = base_cr(2 * r);
            }
    } else {
        // Packed rows by v mod 256 (luma repeats every 64, cr every 256).
        lumaRowBytes_ = 2 * width + 4 * kChromaPeriod;
        luma_.resize(uint64_t{2 * kChromaPeriod} * lumaRowBytes_);
        for (uint32_t v = 0; v < 2 * kChromaPeriod; ++v)
            for (uint32_t i = 0; i < lumaRowBytes_ / 4; ++i) {
                uint8_t* p = luma_.data() + uint64_t{v} * lumaRowBytes_ + 4 * uint64_t{i};
                p[0] = base_luma(2 * i, v);
                p[1] = base_cb(2 * i);
                p[2] = base_luma(2 * i + 1, v);
                p[3] = base_cr(v);
            }
    }
}

// Moves the picture by choosing a start column and a table row, so each output row costs one
// memcpy. `pitch` is the distance between output rows in bytes; padding after a row is not written
// by these copies.
void PatternWriter::write(uint32_t frameNumber, uint8_t* rows, uint64_t pitch) const noexcept {
    if (!valid() || !rows) return;
    const uint32_t n = frameNumber;
    if (format_ == kNV12) {
        // Frame 20 moves by 80 pixels, so du is 16; its first row has v = 40 and comes from table
        // row 40.
        const uint32_t du = base_u(0, n) % kLumaPeriod;
        for (uint32_t y = 0; y < height_; ++y)
            std::memcpy(rows + y * pitch, luma_.data() + uint64_t{base_v(y, n) % kLumaPeriod} * lumaRowBytes_ + du,
                        width_);
        // Chroma column cx starts at cb's base point u / 2 = cx + 2n.
        const uint64_t dc = 2 * uint64_t{(base_u(0, n) / 2) % kChromaPeriod};
        for (uint32_t cy = 0; cy < height_ / 2; ++cy) {
            const uint32_t r = (base_v(2 * cy, n) / 2) % kChromaPeriod;
            // The chroma plane starts after height_ rows of `pitch` bytes, and its rows are also
            // `width_` bytes long.
            std::memcpy(rows + (height_ + cy) * pitch, chroma_.data() + uint64_t{r} * chromaRowBytes_ + dc, width_);
        }
    } else {
        // For frame 70, u is 280, the pair index is 140 mod 128 = 12 and the copy starts at byte
        // 48. That is pixel 24, which equals 280 mod 256.
        const uint64_t dp = 4 * uint64_t{(base_u(0, n) / 2) % kChromaPeriod};
        for (uint32_t y = 0; y < height_; ++y)
            std::memcpy(rows + y * pitch,
                        luma_.data() + uint64_t{base_v(y, n) % (2 * kChromaPeriod)} * lumaRowBytes_ + dp, 2 * width_);
    }
    // The stamp has to come last, since the row copies cover the same bytes.
    uint8_t stamp[kStampBytes];
    make_stamp(format_, width_, height_, n, stamp);
    for (uint32_t i = 0; i < kStampBytes; ++i) rows[stamp_offset(format_, i)] = stamp[i];
}

}  // namespace qz::testpattern
