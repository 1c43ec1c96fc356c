// Pacing of the playback worker on this system's clock: a picture held on
// a camera at 30 and 60 fps for 10 s, with a receiver present, over a
// native library that only counts (so the figures are the worker's own).
// Prints the ratio of published to requested frames, the gaps between
// publishes and the process CPU.
#include "controlhost/media/playback_worker.h"
#include "controlhost/platform/fakes/fake_file_system.h"
#include "controlhost/platform/fakes/fake_native_api.h"
#include "controlhost/platform/clock_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace qz::control;

constexpr int kSeconds = 10;

double process_cpu_seconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](FILETIME t) { return ((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

void pace(int fps) {
    WinClock clock;
    test::FakeNativeApi native;
    native.clock = &clock;
    native.usageBySlot[0].consumer = 1;
    test::FakeFileSystem files;
    files.add_folder(u"C:/");
    files.add_file(u"C:/still.png", "p");
    WorkerServices services{native, files, clock, GetCurrentProcessId(), u"C:/logs"};
    Config config;
    config.path = u"C:/still.png";
    config.fps = fps;
    config.imageSeconds = 3600;
    WorkerShared shared(config);

    const double cpu0 = process_cpu_seconds();
    std::thread worker([&] { PlaybackWorker(services, shared, 0, config).run(); });
    Sleep((kSeconds + 1) * 1000);
    shared.request_stop();
    worker.join();
    const double cpu = process_cpu_seconds() - cpu0;

    const std::vector<int64_t>& t = native.publishTimes;
    if (t.size() < 2) {
        std::printf("pacing %d fps: too few publishes (%zu)\n", fps, t.size());
        return;
    }
    const int64_t end = t.front() + int64_t{kSeconds} * 1'000'000'000;
    const auto published = std::count_if(t.begin(), t.end(), [&](int64_t x) { return x < end; });
    std::vector<double> gaps;
    for (size_t k = 1; k < t.size() && t[k] < end; ++k) gaps.push_back((t[k] - t[k - 1]) / 1e6);
    std::sort(gaps.begin(), gaps.end());
    const auto at = [&](double q) { return gaps[std::min(gaps.size() - 1, size_t(q * gaps.size()))]; };
    std::printf(
        "pacing %d fps: %lld published in %d s for %d requested, ratio %.4f; gaps p5 %.2f p50 %.2f p95 %.2f "
        "max %.2f ms (period %.2f ms); process CPU %.1f %% of a core\n",
        fps, static_cast<long long>(published), kSeconds, fps * kSeconds, double(published) / (fps * kSeconds),
        at(0.05), at(0.5), at(0.95), gaps.back(), 1000.0 / fps, 100.0 * cpu / (kSeconds + 1));
}

}  // namespace

int wmain() {
    pace(30);
    pace(60);
    return 0;
}
