#pragma once
// Reading a ChannelHeader that another process writes. The view is copied
// out once (exactly 320 bytes) and only the copy is examined: a torn or
// hostile header yields "no frame", never a fault. Pure: both trees.
#include "channel/channel_header.h"

#include <cstdint>
#include <optional>

namespace qz {

enum class HeaderFault : uint32_t {
    None = 0,
    Magic,
    Version,
    Size,
    Format,    // not 1..3, or not the format the reader opened
    State,     // not Idle, Live or Closed
    Instance,  // not 0..3, or not the reader's camera
};

inline constexpr uint32_t kAnyFormat = 0;
inline constexpr uint32_t kAnyInstance = 0xFFFFFFFFu;

// One snapshot of a mapped view; producerName is forced NUL-terminated.
ChannelHeader copy_channel_header(const void* view) noexcept;

// Magic "QVC3", version 3, size 320 only (the test every producer and
// receiver applies before trusting anything else).
bool header_identity_valid(const ChannelHeader& h) noexcept;

// Identity plus codes: formatKind 1..3 (and == format unless kAnyFormat),
// state 0..2, instanceIndex 0..3 (and == index unless kAnyInstance).
HeaderFault check_channel_header(const ChannelHeader& h, uint32_t format = kAnyFormat,
                                 uint32_t index = kAnyInstance) noexcept;

// Frame size a receiver accepts from a producer: 16..8192 on both sides,
// NV12 even width and height, YUY2 even width.
bool channel_frame_size_valid(uint32_t format, uint32_t width, uint32_t height) noexcept;

// Copy + check; nullopt for a header that must not be trusted.
std::optional<ChannelHeader> read_channel_header(const void* view, uint32_t format = kAnyFormat,
                                                 uint32_t index = kAnyInstance) noexcept;

// The copy announces frames: checked, Live, a texture handle and a frame
// size receivers accept. (Whether its producer still runs is a separate,
// process test: producer_header_live in liveness.h.)
bool header_carries_frames(const ChannelHeader& h, uint32_t format, uint32_t index) noexcept;

// A receiver attached to this header within the last two seconds of the
// producer's clock: consumers > 0 and 0 < consumerHeartbeatQpc, now - it
// < 2 * frequency.
bool header_receiver_present(const ChannelHeader& h, int64_t now_qpc, int64_t qpc_frequency) noexcept;

// The producer's heartbeat has not moved for kStoppedHeartbeatSeconds of
// the counter (or never moved). A heartbeat at or after now_qpc, hostile
// or just written, counts as moving: the answer errs towards "in use".
inline constexpr int64_t kStoppedHeartbeatSeconds = 2;
bool producer_heartbeat_stopped(const ChannelHeader& h, int64_t now_qpc, int64_t qpc_frequency) noexcept;

// Process-id reuse: the process now running under the header's pid was
// created (creation_filetime) clearly after the header's epoch, so it
// cannot be the producer that wrote it. The epoch is placed on the wall
// clock by its counter age (now_qpc - epochQpc) before now_filetime; a
// margin absorbs the clocks' disagreement. False whenever it cannot tell
// (no epoch, an epoch in the future, no creation time). The wall clock can
// be set back under a running producer, which then looks newer than its
// own header: callers apply this rule only once the heartbeat has stopped.
inline constexpr int64_t kPidReuseMargin100ns = 5 * 10'000'000;  // 5 s
bool process_newer_than_header(uint64_t creation_filetime, int64_t epoch_qpc, int64_t now_qpc, uint64_t now_filetime,
                               int64_t qpc_frequency) noexcept;

}  // namespace qz
