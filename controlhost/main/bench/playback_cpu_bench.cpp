// The playback worker of the control host, on the native library, playing
// into camera 1 at 1920 x 1080 for 10 s each: a picture at 30 and 60 fps
// and the 1080p30 H.264 clip at 30 fps, with a receiver that takes every
// frame from the camera's shared texture as the camera filter does. Prints
// the frames published (a publish that finds the receiver still holding the
// texture counts none) against those requested, and the process CPU: the
// worker with the native library's decoding and drawing, and the receiving
// thread, whose own share is printed beside it.
#include "controlhost/main/tests/frame_taker.h"
#include "controlhost/media/bench/process_cpu.h"
#include "controlhost/media/playback_worker.h"
#include "controlhost/platform/win_clock.h"
#include "controlhost/platform/win_file_system.h"
#include "controlhost/platform/win_native_api.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace qz::control;
using bench::process_cpu_seconds;

constexpr int kSeconds = 10;

// A fixture path as the worker receives it (drive Z:, "/" kept).
std::u16string fixture(const char* folder, const char* name) {
    const std::string path = std::string("Z:") + folder + "/" + name;
    return std::u16string(path.begin(), path.end());
}

void play(const char* label, const std::u16string& path, int fps) {
    WinNativeApi native;
    WinFileSystem files;
    WinClock clock;
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    const std::u16string logs = std::u16string(temp, temp + n) + u"qzplaybench-logs";
    WorkerServices services{native, files, clock, GetCurrentProcessId(), logs};
    Config config;
    config.path = path;
    config.fps = fps;
    config.imageSeconds = 3600;
    WorkerShared shared(config);

    qz::control::test::FrameTaker receiver(0);
    std::thread worker([&] { PlaybackWorker(services, shared, 0, config).run(); });
    for (int k = 0; k < 1500 && shared.status().frames == 0 && shared.status().running; ++k) Sleep(20);
    Sleep(1000);  // past the first frame's start-up
    const uint64_t frames0 = shared.status().frames;
    const double cpu0 = process_cpu_seconds();
    const ULONGLONG t0 = GetTickCount64();
    Sleep(kSeconds * 1000);
    const MediaStatus status = shared.status();
    const double cpu = process_cpu_seconds() - cpu0;
    const double elapsed = double(GetTickCount64() - t0) / 1000.0;
    shared.request_stop();
    worker.join();
    receiver.stop();
    if (!status.running) {
        std::printf("%s: the worker ended: %s\n", label, status.message.c_str());
        return;
    }
    const double frames = double(status.frames - frames0);
    std::printf(
        "%s at %d fps: %.0f frames published in %.2f s for %.0f requested, ratio %.4f; "
        "process CPU %.1f %% of a core (the receiving thread %.1f %% of it)\n",
        label, fps, frames, elapsed, fps * elapsed, frames / (fps * elapsed), 100.0 * cpu / elapsed,
        100.0 * receiver.cpu_seconds() / (elapsed + 1));
}

}  // namespace

int wmain() {
    play("picture quad.png", fixture(QZ_PICTURE_FIXTURES, "quad.png"), 30);
    play("picture quad.png", fixture(QZ_PICTURE_FIXTURES, "quad.png"), 60);
    play("H.264 counter-1080p30.mp4", fixture(QZ_VIDEO_FIXTURES, "counter-1080p30.mp4"), 30);
    return 0;
}
