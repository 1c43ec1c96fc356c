// STAND-IN until the read-back pump and frame relay land: the pump idles
// and the relay never holds a frame, so delivery shows the standby picture.
#include "filter/rgb_virtual_cam_filter.h"

namespace qz {

void RgbVirtualCamFilter::readback_pump() noexcept { WaitForSingleObject(exit_.get(), INFINITE); }

void RgbVirtualCamFilter::release_readback_state() noexcept {}

bool RgbVirtualCamFilter::read_relay_frame(int32_t, uint8_t*, uint64_t) { return false; }

}  // namespace qz
