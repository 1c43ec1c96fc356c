#pragma once
// The Windows clock: QueryPerformanceCounter, the precise system time, Sleep.
#include "controlhost/platform/clock.h"

namespace qz::control {

class WinClock final : public Clock {
public:
    int64_t monotonic_ns() override;
    uint64_t wall_ns() override;
    void sleep_ms(uint32_t ms) override;
};

}  // namespace qz::control
