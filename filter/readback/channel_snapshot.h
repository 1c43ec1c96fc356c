#pragma once
// snapshot_channel_headers: read-only views of the camera's three channel
// headers, each read twice around a full fence, feeding the
// ProducerCloseState that the delivery thread reads. A Live header whose
// producer process has ended counts as closed at its last heartbeat, so a
// crashed producer's last frame is not delivered forever. The views stay
// mapped until the object is destroyed. Used by the pump thread only.
#include "filter/readback/producer_close_state.h"
#include "channel/channel_header_mapping.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qz::readback {

class ChannelSnapshot {
public:
    explicit ChannelSnapshot(uint32_t index);

    // One snapshot; returns closeNs.
    int64_t snapshot(ProducerCloseState& state);
    // A copy of the mapped header of `format`, mapping it if needed.
    std::optional<ChannelHeader> header(ChannelFormat format);

private:
    const void* map(ChannelFormat format);

    uint32_t index_;
    int64_t qpcFrequency_ = 0;
    std::array<ChannelHeaderMapping, 3> headers_{};  // RGB32, NV12, YUY2; read-only
};

}  // namespace qz::readback
