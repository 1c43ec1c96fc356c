#pragma once
// Time as the control host reads it: a monotonic clock for its loop and the
// wall clock for file names and log lines. Virtual in tests.
#include <cstdint>

namespace qz::control {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t monotonic_ns() = 0;
    // Nanoseconds since 1970-01-01 UTC; 0 before.
    virtual uint64_t wall_ns() = 0;
    virtual void sleep_ms(uint32_t ms) = 0;
};

}  // namespace qz::control
