/*
 * Reduces the camera's channel headers to one producer close time. Each snapshot maps the headers
 * it can, has classify_header judge two copies of each, and passes the verdict with its heartbeat
 * to the caller's ProducerCloseState. Single header copies are served from the same mappings.
 */
#include "filter/readback/channel_snapshot.h"

#include "filter/readback/header_snapshot.h"
#include "channel/channel_header_reader.h"
#include "channel/liveness.h"

namespace qz::readback {

ChannelSnapshot::ChannelSnapshot(uint32_t index) : index_(index > 3 ? 3 : index) {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    qpcFrequency_ = f.QuadPart;
}

const void* ChannelSnapshot::map(ChannelFormat format) {
    // Format values 1 to 3 become slots 0 to 2; a value of 0 wraps to the largest uint32_t and is
    // refused by the same test.
    const auto k = static_cast<uint32_t>(format) - 1;
    if (k >= headers_.size()) return nullptr;
    ChannelHeaderMapping& m = headers_[k];
    // A failed open is tried again on the next call, so a header created later is still found.
    if (!m.valid()) m = ChannelHeaderMapping::open(format, index_, ChannelHeaderMapping::Access::ReadOnly);
    return m.view();
}

std::optional<ChannelHeader> ChannelSnapshot::header(ChannelFormat format) {
    const void* p = map(format);
    if (!p) return std::nullopt;
    return copy_channel_header(p);
}

int64_t ChannelSnapshot::snapshot(ProducerCloseState& state) {
    for (ChannelFormat format : {ChannelFormat::RGB32, ChannelFormat::NV12, ChannelFormat::YUY2}) {
        const void* p = map(format);
        if (!p) continue;
        const ChannelHeader first = copy_channel_header(p);
        header_fence();
        const ChannelHeader second = copy_channel_header(p);
        const HeaderContribution c = classify_header(first, second, index_, qpcFrequency_,
                                                     [](const ChannelHeader& h) { return producer_header_live(h); });
        switch (c.verdict) {
            case HeaderVerdict::Closed:
            case HeaderVerdict::Dead: state.note_closed(c.heartbeatNs); break;
            case HeaderVerdict::Live: state.note_live(c.heartbeatNs); break;
            case HeaderVerdict::Ignored: break;
        }
    }
    // Runs after the loop, once every mapped header has been noted.
    state.update_closed();
    return state.close_ns();
}

}  // namespace qz::readback
