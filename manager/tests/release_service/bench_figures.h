#pragma once
// What the benchmarks beside the local release service measure with: a
// steady clock in seconds and the process's peak working set.
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdint>

namespace qz::manager::test {

inline constexpr uint64_t kMiB = 1024 * 1024;

using BenchClock = std::chrono::steady_clock;

inline double seconds_since(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

inline double peak_working_set_mib() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / kMiB;
}

}  // namespace qz::manager::test
