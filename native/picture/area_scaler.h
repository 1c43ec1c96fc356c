#pragma once
// Resizes a BGRA picture by area coverage: each target pixel is the average
// of the source area it covers, every source pixel weighted by how much of
// it lies inside (a reduction averages; an enlargement repeats pixels and
// blends where a target pixel straddles two). The averaging runs on 16-bit
// premultiplied values, so the colour of transparent pixels never bleeds
// into their neighbours. Rows go in top to bottom, one at a time, so a large
// picture can be streamed through in bands without being held whole.
// Integer arithmetic: results are the same in every build. Pure: both trees.
#include "native/placement/bgra_image.h"
#include "native/placement/placement.h"

#include <cstdint>
#include <vector>

namespace qz {

class AreaScaler {
public:
    // Sides of 0 count as 1; sides up to 32768 (the largest picture accepted).
    AreaScaler(PixelSize source, PixelSize target);

    // The next source row: source.width pixels, straight alpha. Rows beyond
    // the source height are ignored.
    void push_row(const uint8_t* bgra);
    bool done() const noexcept { return nextSourceRow_ >= source_.height; }
    // The target picture, straight alpha (complete once done()).
    BgraImage take() { return std::move(target_); }

private:
    struct Span {
        uint32_t first;   // first source pixel
        uint32_t weight;  // index of its weight in weights_
        uint32_t count;
    };
    void emit_row(uint32_t y, std::vector<uint32_t>& acc);

    PixelSize source_;
    BgraImage target_;
    std::vector<Span> columns_;
    // Sums stay below 2^32: a premultiplied value is at most 65535 and the
    // weights of one target pixel add up to a source side, at most 32768.
    std::vector<uint32_t> weights_;            // per column span; each span sums to source_.width
    std::vector<uint32_t> premultiplied_;      // one source row, 4 x 16-bit values per pixel
    std::vector<uint32_t> horizontal_;         // one source row resized to the target width, premultiplied
    std::vector<std::vector<uint32_t>> open_;  // target rows still collecting, by row mod size
    uint32_t nextSourceRow_ = 0;
    uint32_t nextTargetRow_ = 0;
};

// The whole picture through an AreaScaler (a copy when the sizes agree).
BgraImage scale_area(const BgraImage& source, PixelSize target);

}  // namespace qz
