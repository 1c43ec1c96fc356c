#pragma once
// The CPU time this process has taken, user and kernel, for the benchmarks.
#include <windows.h>

#include <cstdint>

namespace qz::control::bench {

inline double process_cpu_seconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](FILETIME t) { return double((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

}  // namespace qz::control::bench
