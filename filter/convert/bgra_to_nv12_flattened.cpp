// The fast path of the pass's BGRA to NV12 arithmetic: AVX2 kernels for 16
// pixels of two rows at a time, the reference's per-pixel code for the rest
// of a row and on processors without AVX2 and FMA.
//
// Exactness: every output is floor(num / den) of integers (the reference's
// formulas with the fractions reduced). A float estimate q of num / den is
// off by less than 4e-5; when its fraction is farther than that from a
// whole number, trunc(q) is the answer. Otherwise (rarely, and always at
// exact halves) trunc(q) is the answer or one off, and the remainder
// num - den * trunc(q), computed in wrapping 32-bit integers, tells which:
// its true value lies in [-den, 2 den), which fits 32 bits for every
// encoding. The result equals the reference byte for byte.
#include "filter/convert/bgra_to_nv12_flattened.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QZ_CONVERT_X86 1
#endif

namespace qz {
namespace {

bool args_hold(const uint8_t* src, const void* y, const void* uv, int width, int height) noexcept {
    return src && y && uv && width >= 2 && height != 0 && height % 2 == 0;
}

// Rows [x, width) of one row pair, by the reference.
void convert_rest(const uint8_t* top, const uint8_t* bottom, uint8_t* y0, uint8_t* y1, uint8_t* uv, int x, int width,
                  BgraEncoding e) noexcept {
    for (int i = x; i < width; ++i) {
        y0[i] = pass_luma_reference(top + int64_t{i} * 4, e);
        y1[i] = pass_luma_reference(bottom + int64_t{i} * 4, e);
    }
    for (int p = x; p < width; p += 2) {
        const int64_t c = std::min(p, width - 2) * int64_t{4};
        pass_chroma_reference(top + c, top + c + 4, bottom + c, bottom + c + 4, e, uv + p, uv + p + 1);
    }
}

#if QZ_CONVERT_X86

// The integers of the reduced formulas for one encoding (d: denominator of
// a channel value, 255 or 219, times 255 for straight alpha).
//   Y - 16 = floor((219 L + 5000 d) / (10000 d)),  L = 2126 R + 7152 G + 722 B
//   Cb     = floor((28 Xb + 257 * 4639 d) / (9278 d)), Xb = 9278 B - 2126 R - 7152 G
//   Cr     = floor((28 Xr + 257 * 3937 d) / (7874 d)), Xr = 7874 R - 7152 G - 722 B
// over the channel sums of a 2 x 2 block for Cb and Cr.
struct Constants {
    uint32_t lumaBias, lumaDen;
    uint32_t cbBias, cbDen, crBias, crDen;
    float lumaScale, cbScale, crScale;
};

Constants constants_of(BgraEncoding e) noexcept {
    const uint64_t d = uint64_t(e.limitedRange ? 219 : 255) * (e.straightAlpha ? 255 : 1);
    Constants c{};
    c.lumaBias = uint32_t(5000 * d);
    c.lumaDen = uint32_t(10000 * d);
    c.cbBias = uint32_t(257 * 4639 * d);  // wraps: only the remainder is used
    c.cbDen = uint32_t(9278 * d);
    c.crBias = uint32_t(257 * 3937 * d);
    c.crDen = uint32_t(7874 * d);
    c.lumaScale = float(219.0 / (10000.0 * double(d)));
    c.cbScale = float(28.0 / (9278.0 * double(d)));
    c.crScale = float(28.0 / (7874.0 * double(d)));
    return c;
}

#define QZ_AVX2 __attribute__((target("avx2,fma")))

// floor(num / den) from the estimate q (num wraps in 32 bits).
QZ_AVX2 inline __m256i exact_quotient(__m256 q, __m256i num, __m256i den) noexcept {
    const __m256i q0 = _mm256_cvttps_epi32(q);
    const __m256i rem = _mm256_sub_epi32(num, _mm256_mullo_epi32(q0, den));
    const __m256i over = _mm256_cmpgt_epi32(rem, _mm256_sub_epi32(den, _mm256_set1_epi32(1)));
    const __m256i under = _mm256_cmpgt_epi32(_mm256_setzero_si256(), rem);
    return _mm256_add_epi32(_mm256_sub_epi32(q0, over), under);
}

// 2 x 8 values (0..255) in order -> 16 bytes.
QZ_AVX2 inline __m128i pack_bytes(__m256i a, __m256i b) noexcept {
    const __m256i w = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(w, w), 0x08));
}

struct Kernel {
    __m256i colourSub, colourMax;  // limited range: c -> min(c - 16, 219), alpha kept
    // L = 64 (11 B + 111 G + 33 R) + (18 B + 48 G + 14 R): byte weights that
    // multiply-add without saturating.
    __m256i lumaHi, lumaLo, w64, ones;
    __m256i pickBR;    // bytes 1, 0, 1, 0: words B, R of each pixel
    __m256i spreadBR;  // block sums B, R (words) -> dwords
    __m256i w10000;    // words 10000, 0
    __m256i pairShuffle, alphaShuffle;
    __m256i cbCrWeightsB, cbCrWeightsR;
    __m256 cbCrWeightsBf, cbCrWeightsRf;
    __m256i lumaMul, lumaBias, lumaDen, c16;
    __m256 lumaScale, lumaHalf, half;
    __m256i chromaBias, chromaDen, c28;
    __m256 chromaScale, chromaHalf;
    __m256 eps, signBit;
};

QZ_AVX2 Kernel kernel_of(const Constants& c) noexcept {
    Kernel k;
    k.colourSub = _mm256_set1_epi32(0x00101010);
    k.colourMax = _mm256_set1_epi32(int(0xFFDBDBDB));
    k.lumaHi = _mm256_set1_epi32(0x00216F0B);  // 11, 111, 33, 0
    k.lumaLo = _mm256_set1_epi32(0x000E3012);  // 18, 48, 14, 0
    k.w64 = _mm256_set1_epi16(64);
    k.ones = _mm256_set1_epi16(1);
    k.pickBR = _mm256_set1_epi32(0x00010001);
    k.spreadBR = _mm256_setr_epi8(0, 1, -1, -1, 2, 3, -1, -1, 8, 9, -1, -1, 10, 11, -1, -1, 0, 1, -1, -1, 2, 3, -1, -1,
                                  8, 9, -1, -1, 10, 11, -1, -1);
    k.w10000 = _mm256_set1_epi32(10000);
    // Words of a pixel pair B0 G0 R0 A0 B1 G1 R1 A1 -> B0 B1 G0 G1 R0 R1 A0 A1, and A0 A1 A0 A1 ...
    k.pairShuffle = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4,
                                     5, 12, 13, 6, 7, 14, 15);
    k.alphaShuffle = _mm256_setr_epi8(6, 7, 14, 15, 6, 7, 14, 15, 6, 7, 14, 15, 6, 7, 14, 15, 6, 7, 14, 15, 6, 7, 14,
                                      15, 6, 7, 14, 15, 6, 7, 14, 15);
    // Block sums B, G, R, - -> parts of Xb and Xr.
    k.cbCrWeightsB = _mm256_setr_epi32(9278, -7152, -2126, 0, 9278, -7152, -2126, 0);
    k.cbCrWeightsR = _mm256_setr_epi32(-722, -7152, 7874, 0, -722, -7152, 7874, 0);
    k.cbCrWeightsBf = _mm256_setr_ps(9278, -7152, -2126, 0, 9278, -7152, -2126, 0);
    k.cbCrWeightsRf = _mm256_setr_ps(-722, -7152, 7874, 0, -722, -7152, 7874, 0);
    k.lumaMul = _mm256_set1_epi32(219);
    k.lumaBias = _mm256_set1_epi32(int(c.lumaBias));
    k.lumaDen = _mm256_set1_epi32(int(c.lumaDen));
    k.c16 = _mm256_set1_epi32(16);
    k.lumaScale = _mm256_set1_ps(c.lumaScale);
    k.lumaHalf = _mm256_set1_ps(16.5f);
    k.half = _mm256_set1_ps(0.5f);
    // Chroma lanes alternate Cb, Cr.
    k.chromaBias = _mm256_setr_epi32(int(c.cbBias), int(c.crBias), int(c.cbBias), int(c.crBias), int(c.cbBias),
                                     int(c.crBias), int(c.cbBias), int(c.crBias));
    k.chromaDen = _mm256_setr_epi32(int(c.cbDen), int(c.crDen), int(c.cbDen), int(c.crDen), int(c.cbDen), int(c.crDen),
                                    int(c.cbDen), int(c.crDen));
    k.c28 = _mm256_set1_epi32(28);
    k.chromaScale =
        _mm256_setr_ps(c.cbScale, c.crScale, c.cbScale, c.crScale, c.cbScale, c.crScale, c.cbScale, c.crScale);
    k.chromaHalf = _mm256_set1_ps(128.5f);
    // The estimates are off by less than 4e-5: a fraction this close to a
    // whole number is decided by the exact remainder.
    k.eps = _mm256_set1_ps(1.0f / 16384);
    k.signBit = _mm256_set1_ps(-0.0f);
    return k;
}

template <bool Limited>
QZ_AVX2 inline __m256i load_pixels(const Kernel& k, const uint8_t* p) noexcept {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (Limited) v = _mm256_min_epu8(_mm256_subs_epu8(v, k.colourSub), k.colourMax);
    return v;
}

// trunc(q); `nearest` keeps the smallest distance of any q to a whole number.
QZ_AVX2 inline __m256i truncate(const Kernel& k, __m256 q, __m256& nearest) noexcept {
    const __m256 d = _mm256_andnot_ps(
        k.signBit, _mm256_sub_ps(q, _mm256_round_ps(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)));
    nearest = _mm256_min_ps(nearest, d);
    return _mm256_cvttps_epi32(q);
}

// L = 2126 R + 7152 G + 722 B of 8 pixels in order (times alpha when straight).
template <bool Straight>
QZ_AVX2 inline __m256i luma_sum8(const Kernel& k, __m256i px) noexcept {
    const __m256i hi = _mm256_madd_epi16(_mm256_maddubs_epi16(px, k.lumaHi), k.w64);
    const __m256i lo = _mm256_madd_epi16(_mm256_maddubs_epi16(px, k.lumaLo), k.ones);
    const __m256i l = _mm256_add_epi32(hi, lo);
    return Straight ? _mm256_mullo_epi32(l, _mm256_srli_epi32(px, 24)) : l;
}

QZ_AVX2 inline __m256 luma_estimate(const Kernel& k, __m256i l) noexcept {
    return _mm256_fmadd_ps(_mm256_cvtepi32_ps(l), k.lumaScale, k.lumaHalf);
}

QZ_AVX2 inline __m256i luma_exact(const Kernel& k, __m256i l) noexcept {
    const __m256 q = _mm256_fmadd_ps(_mm256_cvtepi32_ps(l), k.lumaScale, k.half);
    const __m256i num = _mm256_add_epi32(_mm256_mullo_epi32(l, k.lumaMul), k.lumaBias);
    return _mm256_add_epi32(exact_quotient(q, num, k.lumaDen), k.c16);
}

// Sums over the 4 blocks of 8 pixels of two rows, interleaved Cb, Cr in
// block order: Xb = 10000 SB - SL, Xr = 10000 SR - SL (SL: the blocks'
// luma sums). Opaque or premultiplied: exact in 32 bits.
QZ_AVX2 inline __m256i chroma_x8(const Kernel& k, __m256i top, __m256i bottom, __m256i lTop, __m256i lBottom) noexcept {
    __m256i br = _mm256_add_epi16(_mm256_maddubs_epi16(top, k.pickBR), _mm256_maddubs_epi16(bottom, k.pickBR));
    br = _mm256_add_epi16(br, _mm256_srli_epi64(br, 32));
    const __m256i sbr = _mm256_mullo_epi32(_mm256_shuffle_epi8(br, k.spreadBR), k.w10000);
    __m256i sl = _mm256_add_epi32(lTop, lBottom);
    sl = _mm256_add_epi32(sl, _mm256_srli_epi64(sl, 32));
    return _mm256_sub_epi32(sbr, _mm256_shuffle_epi32(sl, 0xA0));
}

// Channel sums B, G, R of two horizontal pixel pairs (one per 128-bit lane)
// of 4 pixels given as words, weighted by alpha.
QZ_AVX2 inline __m256i pair_sums_alpha(const Kernel& k, __m256i words) noexcept {
    return _mm256_madd_epi16(_mm256_shuffle_epi8(words, k.pairShuffle), _mm256_shuffle_epi8(words, k.alphaShuffle));
}

// Xb, Xr (wrapping) of blocks 0 | 1 in a and 2 | 3 in b, in block order.
QZ_AVX2 inline __m256i block_dots(const Kernel& k, __m256i a, __m256i b) noexcept {
    const __m256i ha = _mm256_hadd_epi32(_mm256_mullo_epi32(a, k.cbCrWeightsB), _mm256_mullo_epi32(a, k.cbCrWeightsR));
    const __m256i hb = _mm256_hadd_epi32(_mm256_mullo_epi32(b, k.cbCrWeightsB), _mm256_mullo_epi32(b, k.cbCrWeightsR));
    return _mm256_permute4x64_epi64(_mm256_hadd_epi32(ha, hb), 0xD8);
}

// Straight alpha: Xb, Xr wrap 32 bits; their estimate comes from the sums.
QZ_AVX2 inline __m256i chroma_x8_straight(const Kernel& k, __m256i top, __m256i bottom, __m256& xf) noexcept {
    const __m256i s0 = _mm256_add_epi32(pair_sums_alpha(k, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(top))),
                                        pair_sums_alpha(k, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bottom))));
    const __m256i s1 = _mm256_add_epi32(pair_sums_alpha(k, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(top, 1))),
                                        pair_sums_alpha(k, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bottom, 1))));
    const __m256 f0 = _mm256_cvtepi32_ps(s0), f1 = _mm256_cvtepi32_ps(s1);
    const __m256 ha = _mm256_hadd_ps(_mm256_mul_ps(f0, k.cbCrWeightsBf), _mm256_mul_ps(f0, k.cbCrWeightsRf));
    const __m256 hb = _mm256_hadd_ps(_mm256_mul_ps(f1, k.cbCrWeightsBf), _mm256_mul_ps(f1, k.cbCrWeightsRf));
    xf = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_hadd_ps(ha, hb)), 0xD8));
    return block_dots(k, s0, s1);
}

QZ_AVX2 inline __m256 chroma_estimate(const Kernel& k, __m256 xf) noexcept {
    return _mm256_fmadd_ps(xf, k.chromaScale, k.chromaHalf);
}

QZ_AVX2 inline __m256i chroma_exact(const Kernel& k, __m256i x, __m256 q) noexcept {
    return exact_quotient(q, _mm256_add_epi32(_mm256_mullo_epi32(x, k.c28), k.chromaBias), k.chromaDen);
}

// 16 pixels of two rows per step. The estimates decide unless one of them
// lies too close to a whole number; then the exact remainders do.
template <bool Limited, bool Straight>
QZ_AVX2 int convert_rows_avx2(const Kernel& k, const uint8_t* top, const uint8_t* bottom, uint8_t* y0, uint8_t* y1,
                              uint8_t* uv, int width) noexcept {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i ta = load_pixels<Limited>(k, top + int64_t{x} * 4);
        const __m256i tb = load_pixels<Limited>(k, top + int64_t{x} * 4 + 32);
        const __m256i ba = load_pixels<Limited>(k, bottom + int64_t{x} * 4);
        const __m256i bb = load_pixels<Limited>(k, bottom + int64_t{x} * 4 + 32);
        const __m256i lta = luma_sum8<Straight>(k, ta), ltb = luma_sum8<Straight>(k, tb);
        const __m256i lba = luma_sum8<Straight>(k, ba), lbb = luma_sum8<Straight>(k, bb);
        __m256i xa, xb;
        __m256 xfa, xfb;
        if (Straight) {
            xa = chroma_x8_straight(k, ta, ba, xfa);
            xb = chroma_x8_straight(k, tb, bb, xfb);
        } else {
            xa = chroma_x8(k, ta, ba, lta, lba);
            xb = chroma_x8(k, tb, bb, ltb, lbb);
            xfa = _mm256_cvtepi32_ps(xa);
            xfb = _mm256_cvtepi32_ps(xb);
        }
        const __m256 qca = chroma_estimate(k, xfa), qcb = chroma_estimate(k, xfb);
        __m256 nearest = _mm256_set1_ps(1.0f);
        __m256i yta = truncate(k, luma_estimate(k, lta), nearest), ytb = truncate(k, luma_estimate(k, ltb), nearest);
        __m256i yba = truncate(k, luma_estimate(k, lba), nearest), ybb = truncate(k, luma_estimate(k, lbb), nearest);
        __m256i ca = truncate(k, qca, nearest), cb = truncate(k, qcb, nearest);
        const __m256 unsure = _mm256_cmp_ps(nearest, k.eps, _CMP_LT_OQ);
        if (!_mm256_testz_ps(unsure, unsure)) {
            yta = luma_exact(k, lta);
            ytb = luma_exact(k, ltb);
            yba = luma_exact(k, lba);
            ybb = luma_exact(k, lbb);
            ca = chroma_exact(k, xa, qca);
            cb = chroma_exact(k, xb, qcb);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), pack_bytes(yta, ytb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), pack_bytes(yba, ybb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + x), pack_bytes(ca, cb));
    }
    return x;
}

// Rows of a frame whose first row is `src` (stride may be negative).
template <bool Limited, bool Straight>
QZ_AVX2 void convert_frame_avx2(const uint8_t* src, int64_t stride, uint8_t* dst_y, ptrdiff_t dst_stride_y,
                                uint8_t* dst_uv, ptrdiff_t dst_stride_uv, int width, int height,
                                BgraEncoding e) noexcept {
    const Kernel k = kernel_of(constants_of(e));
    for (int r = 0; r < height; r += 2) {
        const uint8_t* top = src + r * stride;
        uint8_t* y0 = dst_y + int64_t{r} * dst_stride_y;
        uint8_t* uv = dst_uv + int64_t{r / 2} * dst_stride_uv;
        const int x = convert_rows_avx2<Limited, Straight>(k, top, top + stride, y0, y0 + dst_stride_y, uv, width);
        convert_rest(top, top + stride, y0, y0 + dst_stride_y, uv, x, width, e);
    }
}

using FrameFn = void (*)(const uint8_t*, int64_t, uint8_t*, ptrdiff_t, uint8_t*, ptrdiff_t, int, int,
                         BgraEncoding) noexcept;

// The AVX2 path for this encoding, or null without AVX2 and FMA.
FrameFn avx2_frame_fn(BgraEncoding e) noexcept {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    if (!supported) return nullptr;
    if (e.limitedRange) return e.straightAlpha ? convert_frame_avx2<true, true> : convert_frame_avx2<true, false>;
    return e.straightAlpha ? convert_frame_avx2<false, true> : convert_frame_avx2<false, false>;
}

#endif  // QZ_CONVERT_X86

}  // namespace

bool bgra_to_nv12_flattened(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst_y, ptrdiff_t dst_stride_y,
                            uint8_t* dst_uv, ptrdiff_t dst_stride_uv, int width, int height, BgraEncoding e) noexcept {
    if (!args_hold(src, dst_y, dst_uv, width, height)) return false;
    int64_t stride = src_stride;
    if (height < 0) {
        height = -height;
        src += int64_t{height - 1} * src_stride;
        stride = -stride;
    }
#if QZ_CONVERT_X86
    if (FrameFn fast = avx2_frame_fn(e)) {
        fast(src, stride, dst_y, dst_stride_y, dst_uv, dst_stride_uv, width, height, e);
        return true;
    }
#endif
    for (int r = 0; r < height; r += 2) {
        const uint8_t* top = src + r * stride;
        uint8_t* y0 = dst_y + int64_t{r} * dst_stride_y;
        convert_rest(top, top + stride, y0, y0 + dst_stride_y, dst_uv + int64_t{r / 2} * dst_stride_uv, 0, width, e);
    }
    return true;
}

}  // namespace qz
