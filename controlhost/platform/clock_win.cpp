#include "controlhost/platform/clock_win.h"

#include "channel/win32/win_handle.h"

#include <windows.h>
#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace qz::control {

int64_t WinClock::monotonic_ns() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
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
    return t < k1970 ? 0 : (t - k1970) * 100;
}

namespace {

// One high-resolution timer per sleeping thread, in a fiber-local slot
// whose callback closes it when the thread ends. (Not a thread_local
// owner: with MinGW's static runtime, its destructor at the end of a worker
// thread corrupted the heap now and then.)
void WINAPI close_timer(void* timer) { UniqueHandle owner(static_cast<HANDLE>(timer)); }

HANDLE thread_timer() {
    static const DWORD slot = FlsAlloc(&close_timer);
    if (slot == FLS_OUT_OF_INDEXES) return nullptr;
    if (void* timer = FlsGetValue(slot)) return static_cast<HANDLE>(timer);
    UniqueHandle timer(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                              TIMER_MODIFY_STATE | SYNCHRONIZE));
    if (!timer || !FlsSetValue(slot, timer.get())) return nullptr;
    return timer.release();
}

}  // namespace

void WinClock::sleep_ms(uint32_t ms) {
    if (const HANDLE timer = thread_timer()) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(ms) * 10'000;  // relative, 100 ns units
        if (SetWaitableTimerEx(timer, &due, 0, nullptr, nullptr, nullptr, 0)) {
            WaitForSingleObject(timer, INFINITE);
            return;
        }
    }
    static const bool finePeriod = timeBeginPeriod(1) == TIMERR_NOERROR;  // kept for the process
    (void)finePeriod;
    Sleep(ms);
}

}  // namespace qz::control
