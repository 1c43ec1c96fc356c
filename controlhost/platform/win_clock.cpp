/*
 * Answers the Clock calls from Win32: elapsed time from the performance counter, time of day as
 * nanoseconds since 1970, and a plain thread sleep.
 */
#include "controlhost/platform/win_clock.h"

#include <windows.h>

namespace qz::control {

int64_t WinClock::monotonic_ns() {
    // Asked once and kept, as the counter's frequency is fixed while the system runs.
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds are split off because ticks times 1e9 would soon overflow 64 bits. At 10 MHz,
    // 25,000,003 ticks give 2 s and 5,000,003 left over, hence 2,500,000,300 ns.
    const int64_t seconds = now.QuadPart / frequency;
    const int64_t rest = now.QuadPart % frequency;
    return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency;
}

uint64_t WinClock::wall_ns() {
    // File time: 100 ns units since 1601-01-01.
    constexpr uint64_t k1970 = 116444736000000000ull;
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const uint64_t t = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    // A time before 1970 gives 0, as the unsigned subtraction would wrap round.
    return t < k1970 ? 0 : (t - k1970) * 100;
}

void WinClock::sleep_ms(uint32_t ms) { Sleep(ms); }

}  // namespace qz::control
