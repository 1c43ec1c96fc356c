/*
 * Constructing a Clock notes the wall and CPU times, and figures() subtracts them from fresh
 * readings, so a caller builds one just before the work and asks right after it. Nothing is reset:
 * a later figures() call still covers the whole span since construction.
 */
#pragma once
// Wall time and this process's CPU time over a run of frames, for the
// video benchmarks.
#include <chrono>
#include <cstdint>
#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace qz::bench {

struct Figures {
    int frames = 0;
    double seconds = 0;
    double fps = 0;
    double cpuMsPerFrame = 0;
    double cpuCores = 0;  // CPU seconds per wall second
};

inline double process_cpu_seconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    // FILETIME holds a count of 100 ns units in two 32-bit halves; joined, 15,000,000 units
    // divided by 1e7 are 1.5 seconds.
    auto value = [](FILETIME t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return double(value(kernel) + value(user)) / 1e7;
#else
    return double(std::clock()) / CLOCKS_PER_SEC;
#endif
}

class Clock {
public:
    Clock() : wall_(std::chrono::steady_clock::now()), cpu_(process_cpu_seconds()) {}
    Figures figures(int frames) const {
        Figures f;
        f.frames = frames;
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
        const double cpu = process_cpu_seconds() - cpu_;
        f.fps = f.seconds > 0 ? frames / f.seconds : 0;
        // CPU time adds up over all threads: 300 frames in 2 s with 6 CPU seconds give 150 fps, 20
        // ms per frame and 3 cores.
        f.cpuMsPerFrame = frames ? cpu * 1000 / frames : 0;
        f.cpuCores = f.seconds > 0 ? cpu / f.seconds : 0;
        return f;
    }

private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

}  // namespace qz::bench
