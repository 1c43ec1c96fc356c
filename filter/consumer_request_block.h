#pragma once
// The 128-byte consumer request block: what the read-back owner's intake
// reads (format, size, rate) and that a consumer is active. Pure layout and
// field writes (also in the host build); ConsumerRequestWriter owns the
// mapping.
//
//   +0 "QVR3" (written last, after a full fence, at creation), +4 version 3,
//   +8 size 128, +12 instanceIndex, +16 i32 active (stored last in each
//   update), +20 requestedFormat, +24 consumerPid, +28 width, +32 height,
//   +36 fpsNumerator, +40 fpsDenominator, +48 i64 updatedQpc.
#include <cstdint>
#include <string>

namespace qz::request {

inline constexpr uint32_t kMagic = 0x33525651;  // "QVR3" little-endian
inline constexpr uint32_t kVersion = 3;
inline constexpr uint32_t kBlockBytes = 128;
inline constexpr uint32_t kMaxDimension = 8192;

namespace off {
inline constexpr size_t magic = 0, version = 4, size = 8, instanceIndex = 12, active = 16, requestedFormat = 20,
                        consumerPid = 24, width = 28, height = 32, fpsNumerator = 36, fpsDenominator = 40,
                        updatedQpc = 48;
}
// One layout for 32-bit and 64-bit processes: the 64-bit field 8-aligned,
// every field within the block.
static_assert(off::updatedQpc % 8 == 0 && off::updatedQpc + 8 <= kBlockBytes);
static_assert(off::fpsDenominator + 4 <= off::updatedQpc);

// Local\QZLAB.QZVCAM.Instance.<min(index+1,4)>.ConsumerRequest.v3
std::wstring consumer_request_name(uint32_t index);

struct RequestValues {
    uint32_t format = 1;
    uint32_t pid = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t fpsNumerator = 1;
    uint32_t fpsDenominator = 1;
    int64_t updatedQpc = 0;
};

// Width and height clamped to 1..8192, the rate's terms raised to at least 1.
RequestValues clamp_request(uint32_t format, uint32_t pid, uint32_t width, uint32_t height, uint32_t fpsNumerator,
                            uint32_t fpsDenominator, int64_t qpc);

// All functions take the 8-byte aligned start of a 128-byte block.
// Zeroes a new block, writes version, size and index, a full fence, magic.
void initialise_block(uint8_t* block, uint32_t index);
// Magic, version, size and instanceIndex are ours.
bool block_matches(const uint8_t* block, uint32_t index);
// Fields, then updatedQpc, a full fence, active = 1.
void write_request(uint8_t* block, const RequestValues& values);
// active = 0 and consumerPid = 0 when the block matches and pid is ours.
void close_request(uint8_t* block, uint32_t index, uint32_t pid);

}  // namespace qz::request
