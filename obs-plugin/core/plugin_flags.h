#pragma once
// Module-wide state that OBS's user-interface, graphics and encoder threads
// and the plug-in's NV12 worker share. Written on the user-interface thread
// (the NV12 timestamp base also by the graphics and encoder threads), read
// anywhere: every field is atomic. Pure: both trees.
#include "obs-plugin/core/plugin_settings.h"

#include <atomic>
#include <cstdint>

// OBS's output size and rate, taken when an output session starts; zero
// while no session runs.
struct LockedSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fpsNumerator = 0;
    uint32_t fpsDenominator = 0;
    bool operator==(const LockedSpec&) const = default;
};

// The size and the rate each travel as one 64-bit word, so a reader never
// sees the width of one session with the height of another.
class LockedSpecCell {
public:
    void store(const LockedSpec& s) noexcept {
        size_.store(uint64_t{s.width} << 32 | s.height);
        rate_.store(uint64_t{s.fpsNumerator} << 32 | s.fpsDenominator);
    }
    void clear() noexcept { store({}); }
    LockedSpec load() const noexcept {
        const uint64_t size = size_.load(), rate = rate_.load();
        return {static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size), static_cast<uint32_t>(rate >> 32),
                static_cast<uint32_t>(rate)};
    }

private:
    std::atomic<uint64_t> size_{0};
    std::atomic<uint64_t> rate_{0};
};

struct PluginFlags {
    std::atomic<bool> active{false};                  // an output session runs; cleared before anything is torn down
    std::atomic<bool> occupied{false};                // inactive, and a selected camera is held by another producer
    std::atomic<bool> consumerStartupEnabled{false};  // OBS has finished loading and not yet exited
    std::atomic<Transport> transport{Transport::NV12};
    std::atomic<uint32_t> targetMask{1};
    LockedSpecCell lockedSpec;
    // OBS frame time minus the encoder's first presentation time (ns);
    // 0 = not known yet. Pending while the NV12 path waits for it.
    std::atomic<uint64_t> timestampBase{0};
    std::atomic<bool> basePending{false};
};
