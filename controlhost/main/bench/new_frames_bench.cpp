// New frames per captured frame: the control host, started as the manager
// starts it, plays the 1080p H.264 counter clips (every frame differs) into
// camera 1 at their own rate, 30 and 60 fps, while a capture graph of the
// camera DLL in this process receives RGB32 at 1920 x 1080 and that rate,
// as a capture application does (its read-back, relay and delivery). Over a
// measured window it counts the samples and the new frames among them (a
// sample whose bytes differ from the sample before) and prints their ratio,
// beside the frames the control host published, the publish attempts that
// found the texture still held (the header's mutexMisses), the frames the
// read-back took (its consumerFrames) and how many of the frames written
// into the relay were new, so that a loss can be placed: at the producer,
// or between the relay and the samples. Runs under Wine.
#include "filter/tests/camera_dll.h"
#include "filter/tools/capture_graph.h"
#include "filter/relay/relay_layout.h"
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/object_names.h"
#include "channel/win32/win_handle.h"
#include "testkit/control_host_session.h"
#include "testkit/thread_cpu.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr DWORD kWarmUpMs = 3000, kMeasureMs = 10000;

// A fixture path as the control host receives it in JSON (drive Z:, "\\").
std::string fixture_json(const char* name) {
    std::string out;
    for (char c : std::string("Z:") + QZ_VIDEO_FIXTURES + "/" + name)
        out += c == '/' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// The first number after "key": in a reply, or -1.
double number_after(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::strtod(reply.c_str() + at + key.size() + 3, nullptr);
}

// Frames seen and, among them, those whose bytes differ from the frame
// before; counted between start() and stop(), from any thread.
class NewFrames {
public:
    void see(const uint8_t* frame, size_t bytes) {
        const std::lock_guard lock(mutex_);
        const bool fresh = previous_.size() != bytes || std::memcmp(previous_.data(), frame, bytes) != 0;
        previous_.assign(frame, frame + bytes);
        if (!counting_) return;
        ++seen_;
        if (fresh) ++fresh_;
    }
    void start() {
        const std::lock_guard lock(mutex_);
        seen_ = fresh_ = 0;
        counting_ = true;
    }
    // Frames seen, new ones.
    std::pair<uint64_t, uint64_t> stop() {
        const std::lock_guard lock(mutex_);
        counting_ = false;
        return {seen_, fresh_};
    }

private:
    std::mutex mutex_;
    std::vector<uint8_t> previous_;
    bool counting_ = false;
    uint64_t seen_ = 0, fresh_ = 0;
};

// The frames written into camera 1's RGB32 relay at 1920 x 1080, watched
// every millisecond from the relay's header.
class RelayWatcher {
public:
    explicit RelayWatcher(NewFrames& frames) : frames_(frames), thread_([this] { run(); }) {}
    ~RelayWatcher() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        const uint64_t frameBytes = uint64_t(kWidth) * kHeight * 4;
        qz::UniqueHandle mapping;
        qz::MappedView view;
        uint64_t seen = 0;
        while (!stop_) {
            Sleep(1);
            if (!view) {
                mapping.reset(OpenFileMappingW(FILE_MAP_READ, FALSE,
                                               qz::relay_name(0, qz::ChannelFormat::RGB32, kWidth, kHeight).c_str()));
                if (mapping) view.reset(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
                continue;
            }
            qz::relay::RelayHeader h;
            std::memcpy(&h, view.get(), sizeof h);
            if (h.magic != qz::relay::kMagic || h.frameBytes != frameBytes || h.frameSequence == seen ||
                h.latestSlot < 0 || h.latestSlot >= qz::relay::kSlotCount)
                continue;
            seen = h.frameSequence;
            frames_.see(static_cast<const uint8_t*>(view.get()) + h.headerBytes + uint64_t(h.latestSlot) * frameBytes,
                        frameBytes);
        }
    }

    NewFrames& frames_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct HeaderCounts {
    int64_t misses = 0, taken = 0;
};
HeaderCounts header_counts() {
    const auto m =
        qz::ChannelHeaderMapping::open(qz::ChannelFormat::RGB32, 0, qz::ChannelHeaderMapping::Access::ReadOnly);
    if (!m.valid()) return {};
    const qz::ChannelHeader h = qz::copy_channel_header(m.view());
    return {h.mutexMisses, h.consumerFrames};
}

void play(testkit::ControlHostSession& host, const qz::test::CameraDll& dll, const char* clip, int fps) {
    const auto snapshot = [&] { return host.request(R"({"op":"snapshot"})"); };
    NewFrames counter, relay;
    const RelayWatcher watcher(relay);
    Microsoft::WRL::ComPtr<IBaseFilter> filter = dll.create_filter();
    qz::capture::CaptureGraph graph;
    GUID rgb32{};
    qz::capture::subtype_from_name(L"RGB32", rgb32);
    if (!filter || FAILED(graph.build(filter.Get(), rgb32, kWidth, kHeight, 10000000 / fps))) {
        std::printf("%s: no capture graph of camera 1\n", clip);
        return;
    }
    graph.keep_last_frame(false);
    graph.set_sample_hook([&counter](IMediaSample* s) {
        BYTE* data = nullptr;
        if (SUCCEEDED(s->GetPointer(&data))) counter.see(data, size_t(s->GetActualDataLength()));
    });
    if (FAILED(graph.control()->Run())) {
        std::printf("%s: the capture graph does not run\n", clip);
        return;
    }
    host.request(R"({"op":"saveConfig","slot":0,"config":{"fps":)" + std::to_string(fps) +
                 R"(,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":")" + fixture_json(clip) +
                 R"(","rotation":0,"width":1920}})");
    const std::string started = host.request(R"({"op":"start","slot":0})");
    if (started != R"({"ok":true})") {
        std::printf("%s: start refused: %s\n", clip, started.c_str());
        return;
    }
    for (int k = 0; k < 1500 && number_after(snapshot(), "frames") < 1; ++k) Sleep(20);
    Sleep(kWarmUpMs);

    const double frames0 = number_after(snapshot(), "frames");
    const HeaderCounts h0 = header_counts();
    const double t0 = testkit::now_ms();
    counter.start();
    relay.start();
    Sleep(kMeasureMs);
    const auto [samples, fresh] = counter.stop();
    const auto [written, freshWritten] = relay.stop();
    const double elapsed = (testkit::now_ms() - t0) / 1000.0;
    const HeaderCounts h1 = header_counts();
    const std::string last = snapshot();
    const double frames = number_after(last, "frames") - frames0;
    if (last.find(R"("mediaRunning":true)") == std::string::npos)
        std::printf("%s: the worker ended: %s\n", clip, last.c_str());
    std::printf(
        "%s at %d fps, RGB32 %dx%d, %.1f s: %llu samples, %llu new: %.3f new frames per captured frame\n"
        "  published %.0f (%.1f/s), %lld attempts found the texture held, the read-back took %lld; "
        "the relay got %llu frames, %llu new (%.3f)\n",
        clip, fps, kWidth, kHeight, elapsed, static_cast<unsigned long long>(samples),
        static_cast<unsigned long long>(fresh), samples ? double(fresh) / double(samples) : 0.0, frames,
        frames / elapsed, static_cast<long long>(h1.misses - h0.misses), static_cast<long long>(h1.taken - h0.taken),
        static_cast<unsigned long long>(written), static_cast<unsigned long long>(freshWritten),
        written ? double(freshWritten) / double(written) : 0.0);
    std::fflush(stdout);
    host.request(R"({"op":"stop","slot":0})");
    for (int k = 0; k < 250 && snapshot().find(R"("mediaRunning":true)") != std::string::npos; ++k) Sleep(20);
    graph.control()->Stop();
}

}  // namespace

int wmain() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"qznewframes-" + std::to_wstring(GetCurrentProcessId());
    std::filesystem::create_directories(std::filesystem::path(root));
    {
        qz::test::ComScope com;
        qz::test::CameraDll dll;
        testkit::ControlHostSession::Options options;
        options.localAppData = root;
        testkit::ControlHostSession host(options);
        play(host, dll, "counter-1080p30.mp4", 30);
        play(host, dll, "counter-1080p60.mp4", 60);
        host.close_input();
        host.wait_exit(20000);
    }
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(root), ec);
    return 0;
}
