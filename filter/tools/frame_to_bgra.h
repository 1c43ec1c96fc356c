#pragma once
// Sample bytes of the camera formats to a top-down BGRA picture (for the
// capture tool's PNG). RGB32/ARGB32 samples are bottom-up; NV12 and YUY2
// are top-down BT.709 limited range.
#include <cstdint>
#include <string_view>
#include <vector>

namespace qz::capture {

enum class SampleFormat { RGB32, ARGB32, NV12, YUY2 };

// Bytes of one frame; 0 for odd sizes the format cannot hold.
uint64_t sample_bytes(SampleFormat format, uint32_t width, uint32_t height);

// Empty when `sample` is not exactly one frame.
std::vector<uint8_t> frame_to_bgra(SampleFormat format, const std::vector<uint8_t>& sample, uint32_t width,
                                   uint32_t height);

}  // namespace qz::capture
