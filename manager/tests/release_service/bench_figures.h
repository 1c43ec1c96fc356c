#pragma once
// What the benchmarks beside the local release service measure with: a
// steady clock in seconds, the process's peak working set, and a fresh
// scratch folder in the prefix's temporary folder.
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdint>
#include <string>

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

// "<temp>\\qz-<bench>-<pid>-<name>", created.
inline std::wstring fresh_bench_folder(const wchar_t* bench, const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"qz-" + bench + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

}  // namespace qz::manager::test
