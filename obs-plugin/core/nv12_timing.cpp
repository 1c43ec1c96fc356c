/*
 * Works out the NV12 encoder's frame size and timestamps; only the timestamp base is shared state,
 * settled by one atomic exchange.
 */
#include "obs-plugin/core/nv12_timing.h"

namespace {
constexpr bool fits(uint32_t v) noexcept { return v >= 16 && v <= 8192 && v % 2 == 0; }
}  // namespace

std::optional<FrameSize> encoder_scaled_size(const LockedSpec& locked, uint32_t output_width,
                                             uint32_t output_height) noexcept {
    const uint32_t w = locked.width ? locked.width : output_width;
    const uint32_t h = locked.height ? locked.height : output_height;
    if (!fits(w) || !fits(h)) return std::nullopt;
    return FrameSize{w, h};
}

uint64_t pts_to_ns(int64_t pts, uint32_t fps_numerator) noexcept {
    if (pts <= 0 || fps_numerator == 0) return 0;
    const uint64_t p = static_cast<uint64_t>(pts), n = fps_numerator;
    // The remainder is below a 32-bit rate, so its product fits 64 bits: pts 1001 at 30000 gives
    // 33,366,666 ns.
    return (p / n) * 1'000'000'000u + ((p % n) * 1'000'000'000u) / n;
}

uint64_t settle_timestamp_base(PluginFlags& flags, uint64_t candidate) noexcept {
    uint64_t expected = 0;
    // A zero candidate would still read as not known.
    if (candidate != 0 && flags.timestampBase.compare_exchange_strong(expected, candidate))
        flags.basePending.store(false);
    return flags.timestampBase.load();
}
