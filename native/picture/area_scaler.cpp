/*
 * Resamples in two passes, both weighted by integer overlaps. The constructor fixes the column
 * weights; push_row premultiplies a source row, brings it to the target width and adds it to the
 * target rows it touches. emit_row divides a target row back to straight alpha as soon as its last
 * source row has been added. Rows must therefore arrive in order, and the result is partial until
 * all have.
 */
#include "native/picture/area_scaler.h"

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

PixelSize at_least_one(PixelSize s) { return {std::max(s.width, 1u), std::max(s.height, 1u)}; }

// c * a premultiplied into 16 bits, rounded: (c * a * 257 + 127) / 255.
struct PremultiplyTable {
    uint16_t v[256][256];
    PremultiplyTable() {
        // The product stays below 2^32, and full alpha gives exactly c * 257. For c = 128 and a =
        // 128 the entry is 16513 beside an alpha of 32896, from which emit_row gets 128 back.
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c) v[a][c] = uint16_t((c * a * 257 + 127) / 255);
    }
};
const PremultiplyTable& premultiply() {
    static const PremultiplyTable table;
    return table;
}

// Overlap of target cell t ([t*src, (t+1)*src)) with source cell s
// ([s*dst, (s+1)*dst)), both in units of 1/(src*dst) of the extent.
uint64_t overlap(uint64_t t, uint64_t s, uint64_t src, uint64_t dst) {
    const uint64_t lo = std::max(t * src, s * dst), hi = std::min((t + 1) * src, (s + 1) * dst);
    return hi > lo ? hi - lo : 0;
}

}  // namespace

AreaScaler::AreaScaler(PixelSize source, PixelSize target)
    : source_(at_least_one(source)), target_(at_least_one(target).width, at_least_one(target).height) {
    const uint64_t sw = source_.width, dw = target_.width;
    columns_.reserve(dw);
    for (uint64_t t = 0; t < dw; ++t) {
        const auto first = static_cast<uint32_t>(t * sw / dw);
        // The - 1 keeps out a source pixel that merely begins where the target cell ends. From 3
        // pixels to 2, target 0 takes sources 0 and 1 with weights 2 and 1, and target 1 takes 1
        // and 2 with weights 1 and 2.
        const auto last = static_cast<uint32_t>(std::min<uint64_t>(((t + 1) * sw - 1) / dw, sw - 1));
        Span span{first, static_cast<uint32_t>(weights_.size()), last - first + 1};
        for (uint32_t s = first; s <= last; ++s) weights_.push_back(static_cast<uint32_t>(overlap(t, s, sw, dw)));
        columns_.push_back(span);
    }
    premultiplied_.resize(size_t{source_.width} * 4);
    horizontal_.resize(size_t{target_.width} * 4);
    // A source row reaches at most ceil(dh / sh) + 1 target rows.
    const size_t open_rows = target_.height / source_.height + 2;
    open_.assign(open_rows, std::vector<uint32_t>(size_t{target_.width} * 4, 0));
}

void AreaScaler::push_row(const uint8_t* bgra) {
    if (done()) return;
    const uint32_t sy = nextSourceRow_++;
    const PremultiplyTable& table = premultiply();
    uint32_t* pm = premultiplied_.data();
    for (size_t i = 0; i < source_.width; ++i, bgra += 4, pm += 4) {
        const uint16_t* row = table.v[bgra[3]];
        pm[0] = row[bgra[0]], pm[1] = row[bgra[1]], pm[2] = row[bgra[2]], pm[3] = uint32_t{bgra[3]} * 257;
    }
    const uint32_t sw = source_.width;
    for (size_t t = 0; t < columns_.size(); ++t) {
        const Span& span = columns_[t];
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        const uint32_t* p = &premultiplied_[size_t{span.first} * 4];
        const uint32_t* w = &weights_[span.weight];
        for (uint32_t k = 0; k < span.count; ++k, p += 4) {
            s0 += p[0] * w[k], s1 += p[1] * w[k], s2 += p[2] * w[k], s3 += p[3] * w[k];
        }
        uint32_t* out = &horizontal_[t * 4];
        out[0] = (s0 + sw / 2) / sw, out[1] = (s1 + sw / 2) / sw, out[2] = (s2 + sw / 2) / sw,
        out[3] = (s3 + sw / 2) / sw;
    }
    // Spread the row over the target rows it overlaps; emit those it completes.
    const uint64_t sh = source_.height, dh = target_.height;
    const auto first = static_cast<uint32_t>(uint64_t{sy} * dh / sh);
    const auto last = static_cast<uint32_t>(std::min<uint64_t>(((uint64_t{sy} + 1) * dh - 1) / sh, dh - 1));
    for (uint32_t ty = first; ty <= last; ++ty) {
        const auto w = static_cast<uint32_t>(overlap(ty, sy, sh, dh));
        // Slots are reused modulo the ring size, which is at least the number of rows one source
        // row can touch, so two unfinished rows never share one.
        std::vector<uint32_t>& acc = open_[ty % open_.size()];
        for (size_t i = 0; i < horizontal_.size(); ++i) acc[i] += horizontal_[i] * w;
        // True once this source row reaches the target row's lower edge. From 2 rows to 3, source
        // row 0 completes target row 0 (2 <= 3) but only begins row 1 (4 > 3), which source row 1
        // completes.
        if ((uint64_t{ty} + 1) * sh <= (uint64_t{sy} + 1) * dh) emit_row(ty, acc);
    }
}

void AreaScaler::emit_row(uint32_t y, std::vector<uint32_t>& acc) {
    const uint64_t sh = source_.height;
    uint8_t* out = target_.row(y);
    for (size_t x = 0; x < target_.width; ++x) {
        uint64_t v[4];
        for (int c = 0; c < 4; ++c) v[c] = (acc[x * 4 + c] + sh / 2) / sh;
        const uint64_t a = v[3];
        // Zero alpha has no colour to recover and would divide by zero below.
        if (a == 0) {
            std::memset(out + x * 4, 0, 4);
        } else {
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = static_cast<uint8_t>(std::min<uint64_t>(255, (v[c] * 255 + a / 2) / a));
            out[x * 4 + 3] = static_cast<uint8_t>((a + 128) / 257);
        }
    }
    // A later target row collects in this same slot and must start from zero.
    std::fill(acc.begin(), acc.end(), 0);
    nextTargetRow_ = y + 1;
}

BgraImage scale_area(const BgraImage& source, PixelSize target) {
    if (PixelSize{source.width, source.height} == target) return source;
    AreaScaler scaler({source.width, source.height}, target);
    for (uint32_t y = 0; y < source.height; ++y) scaler.push_row(source.row(y));
    return scaler.take();
}

}  // namespace qz
