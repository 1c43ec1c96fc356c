#pragma once
// A virtual clock: time moves only when a test (or a sleep) moves it.
#include "controlhost/platform/clock.h"

namespace qz::control::test {

class FakeClock : public Clock {
public:
    int64_t now = 1'000'000'000;
    uint64_t wall = 1'700'000'000'123'456'789ull;

    int64_t monotonic_ns() override { return now; }
    uint64_t wall_ns() override { return wall; }
    void sleep_ms(uint32_t ms) override { now += int64_t{ms} * 1'000'000; }
};

}  // namespace qz::control::test
