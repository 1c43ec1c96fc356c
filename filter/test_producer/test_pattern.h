#pragma once
// The test producer's moving picture: a checkerboard that slides with the
// frame number over a chroma ramp, with a stamp in the first luma bytes
// ("QZTP", frame number, width, height, format) so that a receiver can tell
// which frame it got and check every other byte. NV12 and YUY2 frames,
// tightly packed. Pure: both trees.
#include "native/channel/channel_codes.h"

#include <cstdint>
#include <optional>

namespace qz::testpattern {

inline constexpr uint32_t kStampBytes = 20;

// Fills a tightly packed frame of the format's size (frame_bytes: NV12
// w*h*3/2, YUY2 w*h*2). False for another format, a size the format cannot
// carry, or one narrower than 16 or lower than 2 (the stamp's room).
bool fill_test_frame(ChannelFormat format, uint32_t width, uint32_t height, uint32_t frameNumber, uint8_t* frame,
                     uint64_t bytes) noexcept;

// The frame number of a frame that holds the pattern exactly; nullopt when
// the stamp or any byte differs.
std::optional<uint32_t> check_test_frame(ChannelFormat format, uint32_t width, uint32_t height, const uint8_t* frame,
                                         uint64_t bytes) noexcept;

}  // namespace qz::testpattern
