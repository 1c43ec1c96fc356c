// The filter object's read-back side: the pump thread's body, the release
// of its state, and the delivery's read of the camera's relay.
#include "filter/filter_log.h"
#include "filter/rgb_virtual_cam_filter.h"

namespace qz {

readback::ConnectedFormat RgbVirtualCamFilter::connected_format() {
    const DShow::PinFormat f = pin().current_format();
    return {f.subtype, uint32_t(f.width), uint32_t(f.height), f.avgTimePerFrame};
}

void RgbVirtualCamFilter::readback_pump() noexcept {
    pump_.run({run_.get(), exit_.get(), wake_.get(), &running_, &admitted_});
}

void RgbVirtualCamFilter::release_readback_state() noexcept { pump_.release_state(); }

void RgbVirtualCamFilter::close_relay_readers() noexcept { relay_.close(); }

bool RgbVirtualCamFilter::read_relay_frame(const DShow::PinFormat& f, uint8_t* dest) {
    const readback::ProducerCloseState& producer = pump_.close_state();
    const RelayReadContext ctx{running_.load() && admitted_.load(),
                               producer.closed(),
                               producer.close_ns(),
                               index_,
                               uint32_t(f.width),
                               uint32_t(f.height),
                               [] { return std::wstring(); }};  // read-back groups: none yet
    return qz::read_relay_frame(relay_, ctx, uint32_t(f.subtype), dest, f.frameBytes, nullptr, nullptr);
}

}  // namespace qz
