#pragma once
// Sample bytes of the camera formats to a top-down BGRA picture (for the
// capture tool's PNG): RGB32 and ARGB32 samples are bottom-up, NV12 and
// YUY2 top-down BT.709 limited range (convert/). Pure: both trees.
#include "filter/media/media_types.h"

#include <cstdint>
#include <vector>

namespace qz::capture {

// Bytes of one frame; 0 for a code that is not offered and for sizes the
// format cannot hold.
uint64_t sample_bytes(SubtypeCode format, uint32_t width, uint32_t height);

// Empty when `sample` is not exactly one frame.
std::vector<uint8_t> frame_to_bgra(SubtypeCode format, const std::vector<uint8_t>& sample, uint32_t width,
                                   uint32_t height);

}  // namespace qz::capture
