// The control host, started as the manager starts it and driven through the
// line protocol, playing into camera 1 at 1920 x 1080 for 10 s each: a
// picture at 30 and 60 fps and the 1080p30 H.264 clip at 30 fps, while this
// process receives, taking every frame from the camera's shared texture as
// the camera filter does. Prints the frames published (a publish that finds
// the receiver still holding the texture counts none) against those
// requested, and the control host's process CPU as the sum of its threads'
// times.
#include "controlhost/main/tests/frame_taker.h"
#include "testkit/control_host_session.h"
#include "testkit/thread_cpu.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kSeconds = 10;

// A fixture path as the control host receives it in JSON (drive Z:, "\\").
std::string fixture_json(const char* folder, const char* name) {
    std::string out;
    for (char c : std::string("Z:") + folder + "/" + name) out += c == '/' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// The first number after "key": in a reply, or -1.
double number_after(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::strtod(reply.c_str() + at + key.size() + 3, nullptr);
}

void play(testkit::ControlHostSession& host, const char* label, const std::string& path, int fps) {
    const auto snapshot = [&] { return host.request(R"({"op":"snapshot"})"); };
    host.request(R"({"op":"saveConfig","slot":0,"config":{"fps":)" + std::to_string(fps) +
                 R"(,"height":1080,"imageSeconds":3600,"mode":0,"offsetX":0,"offsetY":0,"path":")" + path +
                 R"(","rotation":0,"width":1920}})");
    const std::string started = host.request(R"({"op":"start","slot":0})");
    if (started != R"({"ok":true})") {
        std::printf("%s: start refused: %s\n", label, started.c_str());
        return;
    }
    qz::control::test::FrameTaker receiver(0);
    for (int k = 0; k < 1500 && number_after(snapshot(), "frames") < 1; ++k) Sleep(20);
    Sleep(1000);  // past the first frame's start-up
    const double frames0 = number_after(snapshot(), "frames");
    const double cpu0 = testkit::process_cpu_ms(host.pid());
    const double t0 = testkit::now_ms();
    Sleep(kSeconds * 1000);
    const std::string last = snapshot();
    const double cpu = testkit::process_cpu_ms(host.pid()) - cpu0;
    const double elapsed = (testkit::now_ms() - t0) / 1000.0;
    const double frames = number_after(last, "frames") - frames0;
    if (last.find(R"("mediaRunning":true)") == std::string::npos) {
        std::printf("%s: the worker ended: %s\n", label, last.c_str());
        return;
    }
    std::printf(
        "%s at %d fps: %.0f frames published in %.2f s for %.0f requested, ratio %.4f; "
        "control host CPU %.1f %% of a core\n",
        label, fps, frames, elapsed, fps * elapsed, frames / (fps * elapsed), cpu / 10.0 / elapsed);
    host.request(R"({"op":"stop","slot":0})");
    for (int k = 0; k < 250 && snapshot().find(R"("mediaRunning":true)") != std::string::npos; ++k) Sleep(20);
}

}  // namespace

int wmain() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"qzplaybench-" + std::to_wstring(GetCurrentProcessId());
    std::filesystem::create_directories(std::filesystem::path(root));
    {
        testkit::ControlHostSession::Options options;
        options.localAppData = root;
        testkit::ControlHostSession host(options);
        play(host, "picture quad.png", fixture_json(QZ_PICTURE_FIXTURES, "quad.png"), 30);
        play(host, "picture quad.png", fixture_json(QZ_PICTURE_FIXTURES, "quad.png"), 60);
        play(host, "H.264 counter-1080p30.mp4", fixture_json(QZ_VIDEO_FIXTURES, "counter-1080p30.mp4"), 30);
        host.close_input();
        host.wait_exit(20000);
    }
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(root), ec);
    return 0;
}
