#pragma once
// STAND-IN until the channel header and its geometry reader land: every
// camera offers the default geometry with RGB32 as the active format.
#include "filter/offered_types.h"

#include <cstdint>

namespace qz {
inline ProducerGeometries read_producer_geometries(uint32_t) { return ProducerGeometries{}; }
inline SubtypeCode active_subtype(uint32_t) { return SubtypeCode::RGB32; }
}  // namespace qz
