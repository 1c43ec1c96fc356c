#pragma once
// A virtual clock: time moves only when a test (or a sleep) moves it. A
// test can act at given moments through onSleep, which runs after every
// sleep with the new time.
#include "controlhost/platform/clock.h"

#include <functional>

namespace qz::control::test {

class FakeClock : public Clock {
public:
    int64_t now = 1'000'000'000;
    uint64_t wall = 1'700'000'000'123'456'789ull;
    std::function<void(int64_t now)> onSleep;
    int64_t sleeps = 0;

    int64_t monotonic_ns() override { return now; }
    uint64_t wall_ns() override { return wall; }
    void sleep_ms(uint32_t ms) override {
        now += int64_t{ms} * 1'000'000;
        wall += uint64_t{ms} * 1'000'000;
        ++sleeps;
        if (onSleep) onSleep(now);
    }
};

}  // namespace qz::control::test
