#pragma once
// One header's part in the pump's closed-producer snapshot, from two copies
// of the 320 bytes taken with a full fence between them. Pure: both trees.
#include "channel/channel_header.h"

#include <cstdint>

namespace qz::readback {

enum class HeaderVerdict {
    Ignored,  // torn (the copies differ), foreign, or says nothing
    Closed,   // closed by its producer at heartbeatNs
    Dead,     // left Live by a producer that no longer runs: counts as closed at its last heartbeat
    Live,     // Live with a running producer, heartbeat at heartbeatNs
};

struct HeaderContribution {
    HeaderVerdict verdict = HeaderVerdict::Ignored;
    int64_t heartbeatNs = 0;
};

// producerRuns(header) tells whether the producer named by a Live header
// with a non-zero pid still runs (the process test, pid reuse included).
template <class ProducerRuns>
HeaderContribution classify_header(const ChannelHeader& first, const ChannelHeader& second, uint32_t index,
                                   int64_t qpcFrequency, ProducerRuns&& producerRuns) {
    HeaderContribution c;
    if (first.state != second.state || first.heartbeatQpc != second.heartbeatQpc) return c;
    const ChannelHeader& h = second;
    if (h.magic != kChannelMagic || h.version != kChannelVersion || h.size != kChannelHeaderSize ||
        h.instanceIndex != index || h.heartbeatQpc <= 0)
        return c;
    const int64_t ns = qpc_to_ns(h.heartbeatQpc, qpcFrequency);
    if (h.state == static_cast<int32_t>(ChannelState::Closed)) {
        c = {HeaderVerdict::Closed, ns};
    } else if (h.state == static_cast<int32_t>(ChannelState::Live) && h.producerPid != 0) {
        c = {producerRuns(h) ? HeaderVerdict::Live : HeaderVerdict::Dead, ns};
    }
    return c;
}

}  // namespace qz::readback
