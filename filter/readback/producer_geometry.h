#pragma once
// What the camera's channel headers say about its producer, for the pin's
// offered types and the pump's choice: each format's size and rate
// (read_header_geometry) and the producer's active format.
#include "filter/media/offered_types.h"

#include <cstdint>

namespace qz::readback {

ProducerGeometries read_producer_geometries(uint32_t index);

// HeaderFacts of the camera's RGB32, NV12 and YUY2 headers (read-only,
// through ChannelHeaderMapping).
struct ChannelFacts {
    HeaderFacts rgb32, nv12, yuy2;
    // Some header is valid, names an active transport 1..3 and a running producer.
    bool live_producer() const noexcept;
};
ChannelFacts read_channel_facts(uint32_t index);

SubtypeCode active_subtype(uint32_t index);

}  // namespace qz::readback
