#pragma once
// The Windows clock: QueryPerformanceCounter, the precise system time, and
// sleeps on a high-resolution waitable timer of the calling thread, so that
// the workers' 2 ms pacing sleeps last 2 ms and not a 15.6 ms timer tick.
// Where that timer cannot be made (before Windows 10 1803) the process asks
// for a 1 ms timer period once and sleeps with Sleep.
#include "controlhost/platform/clock.h"

namespace qz::control {

class WinClock final : public Clock {
public:
    int64_t monotonic_ns() override;
    uint64_t wall_ns() override;
    void sleep_ms(uint32_t ms) override;
};

}  // namespace qz::control
