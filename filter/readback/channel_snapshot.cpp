#include "filter/readback/channel_snapshot.h"

#include "filter/readback/header_snapshot.h"
#include "native/channel/channel_header_reader.h"
#include "native/channel/liveness.h"
#include "native/channel/object_names.h"

namespace qz::readback {

ChannelSnapshot::ChannelSnapshot(uint32_t index) : index_(index > 3 ? 3 : index) {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    qpcFrequency_ = f.QuadPart;
}

const void* ChannelSnapshot::map(uint32_t format) {
    if (format < 1 || format > 3) return nullptr;
    View& v = views_[format - 1];
    if (!v.view) {
        v.mapping.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, channel_header_name(format, index_).c_str()));
        if (!v.mapping) return nullptr;
        v.view.reset(MapViewOfFile(v.mapping.get(), FILE_MAP_READ, 0, 0, kChannelHeaderSize));
        if (!v.view) {
            v.mapping.reset();
            return nullptr;
        }
    }
    return v.view.get();
}

std::optional<ChannelHeader> ChannelSnapshot::header(uint32_t format) {
    const void* p = map(format);
    if (!p) return std::nullopt;
    return copy_channel_header(p);
}

int64_t ChannelSnapshot::snapshot(ProducerCloseState& state) {
    for (uint32_t format = 1; format <= 3; ++format) {
        const void* p = map(format);
        if (!p) continue;
        const ChannelHeader first = copy_channel_header(p);
        header_fence();
        const ChannelHeader second = copy_channel_header(p);
        const HeaderContribution c =
            classify_header(first, second, index_, qpcFrequency_,
                            [](const ChannelHeader& h) { return producer_header_live(h); });
        switch (c.verdict) {
            case HeaderVerdict::Closed:
            case HeaderVerdict::Dead: state.note_closed(c.heartbeatNs); break;
            case HeaderVerdict::Live: state.note_live(c.heartbeatNs); break;
            case HeaderVerdict::Ignored: break;
        }
    }
    state.update_closed();
    return state.close_ns();
}

}  // namespace qz::readback
