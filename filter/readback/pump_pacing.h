#pragma once
// Pump cadence: half the chosen frame interval, 2..8 ms, 2 ms while the
// NV12 compute pass runs; a ready cycle waits out the rest of its interval
// measured from the cycle start. Pure: both trees.
#include <cstdint>

namespace qz::readback {

inline constexpr uint32_t kFollowerWaitMs = 8;
inline constexpr uint32_t kLostLeaseWaitMs = 100;
inline constexpr uint32_t kSnapshotPeriodMs = 100;
inline constexpr uint32_t kChoicePeriodMs = 250;

uint32_t pump_interval_ms(uint32_t fpsNumerator, uint32_t fpsDenominator, bool nv12PassActive) noexcept;

// Wait after a ready cycle that took elapsedUs microseconds: the rest of the
// interval rounded up to whole ms when more than 1 ms is left, else 1 ms.
uint32_t ready_wait_ms(uint32_t intervalMs, uint64_t elapsedUs) noexcept;

}  // namespace qz::readback
