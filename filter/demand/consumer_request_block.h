#pragma once
// The 128-byte consumer request block: what the read-back owner's intake
// reads (format, size, rate) and that a consumer is active. Pure layout and
// field writes (also in the host build); ConsumerRequestWriter owns the
// mapping (consumer_request_name). magic is written last, after a full
// fence, at creation; active is stored last in each update.
#include "channel/channel_codes.h"

#include <cstddef>
#include <cstdint>

namespace qz::request {

inline constexpr uint32_t kMagic = 0x33525651;  // "QVR3" little-endian
inline constexpr uint32_t kVersion = 3;
inline constexpr uint32_t kBlockBytes = 128;
inline constexpr uint32_t kMaxDimension = 8192;

struct ConsumerRequestBlock {
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    uint32_t instanceIndex;
    int32_t active;
    uint32_t requestedFormat;  // ChannelFormat
    uint32_t consumerPid;
    uint32_t width;
    uint32_t height;
    uint32_t fpsNumerator;
    uint32_t fpsDenominator;
    uint32_t reserved44;
    int64_t updatedQpc;
    uint8_t reserved56[72];
};

// One layout for 32-bit and 64-bit processes: both compile these checks.
static_assert(sizeof(ConsumerRequestBlock) == kBlockBytes);
static_assert(alignof(ConsumerRequestBlock) == 8);
static_assert(offsetof(ConsumerRequestBlock, magic) == 0);
static_assert(offsetof(ConsumerRequestBlock, version) == 4);
static_assert(offsetof(ConsumerRequestBlock, size) == 8);
static_assert(offsetof(ConsumerRequestBlock, instanceIndex) == 12);
static_assert(offsetof(ConsumerRequestBlock, active) == 16);
static_assert(offsetof(ConsumerRequestBlock, requestedFormat) == 20);
static_assert(offsetof(ConsumerRequestBlock, consumerPid) == 24);
static_assert(offsetof(ConsumerRequestBlock, width) == 28);
static_assert(offsetof(ConsumerRequestBlock, height) == 32);
static_assert(offsetof(ConsumerRequestBlock, fpsNumerator) == 36);
static_assert(offsetof(ConsumerRequestBlock, fpsDenominator) == 40);
static_assert(offsetof(ConsumerRequestBlock, updatedQpc) == 48);

struct RequestValues {
    ChannelFormat format = ChannelFormat::RGB32;
    uint32_t pid = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t fpsNumerator = 1;
    uint32_t fpsDenominator = 1;
    int64_t updatedQpc = 0;
};

// Width and height clamped to 1..8192, the rate's terms raised to at least 1.
RequestValues clamp_request(ChannelFormat format, uint32_t pid, uint32_t width, uint32_t height, uint32_t fpsNumerator,
                            uint32_t fpsDenominator, int64_t qpc);

// Zeroes a new block, writes version, size and index, a full fence, magic.
void initialise_block(ConsumerRequestBlock& block, uint32_t index);
// Magic, version, size and instanceIndex are ours.
bool block_matches(const ConsumerRequestBlock& block, uint32_t index);
// Fields, then updatedQpc, a full fence, active = 1.
void write_request(ConsumerRequestBlock& block, const RequestValues& values);
// active = 0 and consumerPid = 0 when the block matches and pid is ours.
void close_request(ConsumerRequestBlock& block, uint32_t index, uint32_t pid);

}  // namespace qz::request
