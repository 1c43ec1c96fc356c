/*
 * Reads a camera's RGB32, NV12 and YUY2 channel headers and turns them into sizes and rates, or
 * into facts about the producer from which the active format is chosen. It keeps no state, so a
 * caller gets the headers as they are at the time of the call.
 */
#include "filter/readback/producer_geometry.h"

#include "filter/readback/intake_header.h"
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/liveness.h"

namespace qz::readback {
namespace {

OutputGeometry geometry_of(ChannelFormat format, uint32_t index) {
    const HeaderGeometry g = read_header_geometry(format, index);
    return {g.width, g.height, g.fpsNumerator, g.fpsDenominator};
}

HeaderFacts facts_of(ChannelFormat format, uint32_t index) {
    HeaderFacts f;
    const auto m = ChannelHeaderMapping::open(format, index, ChannelHeaderMapping::Access::ReadOnly);
    // Without a mapping the facts keep their defaults; mapped is set further down, after this
    // check.
    if (!m.valid()) return f;
    // The checks and the values below use one local copy, so a producer writing meanwhile cannot
    // change them in between.
    const ChannelHeader h = copy_channel_header(m.view());
    f.mapped = true;
    // A header found under this camera's name must also carry its index.
    f.identityValid = header_identity_valid(h) && h.instanceIndex == index;
    f.formatKind = h.formatKind;
    f.state = h.state;
    f.activeTransport = h.activeTransport;
    f.producerRunning = process_running(h.producerPid);
    return f;
}

}  // namespace

ProducerGeometries read_producer_geometries(uint32_t index) {
    ProducerGeometries p;
    p.rgb32 = geometry_of(ChannelFormat::RGB32, index);
    p.nv12 = geometry_of(ChannelFormat::NV12, index);
    p.yuy2 = geometry_of(ChannelFormat::YUY2, index);
    return p;
}

bool ChannelFacts::live_producer() const noexcept {
    for (const HeaderFacts* f : {&rgb32, &nv12, &yuy2})
        if (f->identityValid && f->activeTransport >= 1 && f->activeTransport <= 3 && f->producerRunning) return true;
    return false;
}

ChannelFacts read_channel_facts(uint32_t index) {
    return {facts_of(ChannelFormat::RGB32, index), facts_of(ChannelFormat::NV12, index),
            facts_of(ChannelFormat::YUY2, index)};
}

SubtypeCode active_subtype(uint32_t index) {
    const ChannelFacts f = read_channel_facts(index);
    return choose_active_subtype(f.rgb32, f.nv12, f.yuy2);
}

}  // namespace qz::readback
