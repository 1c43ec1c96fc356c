#pragma once
// Decisions of the NV12 encoder path that need no OBS: when the path runs,
// the encoder's scaled size, and the frame timestamps it publishes. Pure:
// both trees.
#include "obs-plugin/core/log_throttle.h"
#include "obs-plugin/core/plugin_flags.h"

#include <cstdint>
#include <optional>

// The path runs while OBS has finished loading, the output is active in
// NV12 and some camera has a live receiver.
constexpr bool nv12_path_wanted(bool startup_enabled, bool active, Transport transport, uint32_t live_mask) noexcept {
    return startup_enabled && active && transport == Transport::NV12 && live_mask != 0;
}

struct FrameSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

// The encoder's scaled size: the locked size, or OBS's output size where
// the lock has none; only when both are even and within 16..8192.
std::optional<FrameSize> encoder_scaled_size(const LockedSpec& locked, uint32_t output_width,
                                             uint32_t output_height) noexcept;

// An encoder presentation time (frames of 1 / fps_numerator s) in ns;
// 0 for pts 0 or below or an unknown rate. Exact in 64 bits.
uint64_t pts_to_ns(int64_t pts, uint32_t fps_numerator) noexcept;

// The base that maps presentation times onto OBS's frame clock.
constexpr uint64_t timestamp_base_candidate(uint64_t frame_time_ns, uint64_t pts_ns) noexcept {
    return frame_time_ns >= pts_ns ? frame_time_ns - pts_ns : frame_time_ns;
}

// Sets the base from 0 to `candidate` unless another thread did first;
// clears basePending when this call set it. Returns the base in force.
uint64_t settle_timestamp_base(PluginFlags& flags, uint64_t candidate) noexcept;
