#pragma once
// STAND-IN until the active-format choice from the channel headers lands:
// the active format is RGB32. The producer geometry is read from the headers.
#include "filter/offered_types.h"
#include "filter/readback/intake_header.h"

#include <cstdint>

namespace qz {

inline ProducerGeometries read_producer_geometries(uint32_t index) {
    auto g = [index](uint32_t format) {
        readback::HeaderGeometry h = readback::read_header_geometry(format, index);
        return OutputGeometry{h.width, h.height, h.fpsNumerator, h.fpsDenominator};
    };
    return ProducerGeometries{g(1), g(2), g(3)};
}

inline SubtypeCode active_subtype(uint32_t) { return SubtypeCode::RGB32; }

}  // namespace qz
