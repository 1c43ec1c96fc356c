// The RGB32 and YUY2 render callbacks' cost per 1080p frame, fan-out
// included, with 1, 2 and 4 cameras receiving: OBS's frame drawn into the
// render target (and, for YUY2, packed), then copied into each camera's
// shared texture under its keyed mutex. Beside them, one memcpy of the
// frame the cameras get (BGRA, or packed YUY2): the floor of any CPU copy
// of the pixels. Runs in the stand-in OBS's graphics thread (Wine build):
// Direct3D 11 there is llvmpipe's, so the figures say what the callbacks
// cost relative to each other and to a copy, not what a GPU takes.
#include "channel/channel_header.h"
#include "channel/channel_header_mapping.h"
#include "channel/shared_texture.h"
#include "obs-plugin/bench/bench_timing.h"
#include "obs-plugin/render/rgb32_renderer.h"
#include "obs-plugin/render/yuy2_renderer.h"
#include "obs-plugin/standin_obs/standin_harness.h"

#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080, kFrames = 60;

// The cameras' receivers, in this process: a heartbeat in each header and
// every frame handed back.
struct Receivers {
    ComPtr<ID3D11Device> device;
    std::vector<qz::ChannelHeaderMapping> headers;
    std::vector<std::unique_ptr<qz::SharedTexture>> textures;

    void beat_and_take() {
        LARGE_INTEGER c{};
        QueryPerformanceCounter(&c);
        for (size_t i = 0; i < headers.size(); ++i) {
            qz::ChannelHeader* h = headers[i].header();
            qz::header_store(h->consumers, int32_t{1});
            qz::header_store(h->consumerHeartbeatQpc, static_cast<int64_t>(c.QuadPart));
            const uint32_t handle = qz::header_load(h->sharedHandle);
            if (handle && (!textures[i] || textures[i]->handle() != handle))
                textures[i] = qz::SharedTexture::open(device.Get(), handle).texture;
            if (textures[i]) textures[i]->hold(1).release(0);
        }
    }
};

struct Run {
    std::function<void()> render;
    Receivers* receivers = nullptr;
    std::mutex mutex;
    std::vector<double> ms;
};

void on_frame(void* param) {
    auto* run = static_cast<Run*>(param);
    std::lock_guard lock(run->mutex);
    if (run->ms.size() >= kFrames + 5) return;
    run->receivers->beat_and_take();
    const double start = bench_now_ms();
    run->render();
    run->ms.push_back(bench_now_ms() - start);
}

}  // namespace

int main() {
    const StandinVideo video{
        kWidth, kHeight, kWidth, kHeight, 120, 1, VIDEO_FORMAT_NV12, VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
    if (!qz_standin_startup(&video)) {
        std::printf("the stand-in OBS did not start\n");
        return 1;
    }
    PluginFlags flags;
    TargetChannels targets;
    OutputView view;
    Rgb32Renderer rgb32({flags, targets, view});
    Yuy2Renderer yuy2({flags, targets, view});
    std::printf("1920x1080 OBS frames, render callback with the fan-out, median of %u frames (ms per frame)\n",
                kFrames);
    struct Path {
        const char* name;
        Transport transport;
        qz::ChannelFormat format;
        std::function<void()> render;
        size_t frameBytes;
    };
    const Path paths[] = {
        {"RGB32", Transport::RGB32, qz::ChannelFormat::RGB32, [&] { rgb32.render(); }, size_t{kWidth} * kHeight * 4},
        {"YUY2", Transport::YUY2, qz::ChannelFormat::YUY2, [&] { yuy2.render(); }, size_t{kWidth} * kHeight * 2}};
    for (const Path& path : paths) {
        for (uint32_t cameras : {1u, 2u, 4u}) {
            const uint32_t mask = (1u << cameras) - 1;
            if (!targets.open(mask, {path.format, kWidth, kHeight, 120, 1})) {
                std::printf("cameras could not be opened\n");
                return 1;
            }
            flags.transport = path.transport;
            flags.lockedSpec.store({kWidth, kHeight, 120, 1});
            flags.active = true;
            Receivers receivers;
            D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              &receivers.device, nullptr, nullptr);
            for (uint32_t i = 0; i < cameras; ++i)
                receivers.headers.push_back(qz::ChannelHeaderMapping::open(
                    static_cast<uint32_t>(path.format), i, qz::ChannelHeaderMapping::Access::ReadWrite));
            receivers.textures.resize(cameras);
            Run run;
            run.render = path.render;
            run.receivers = &receivers;
            obs_add_main_rendered_callback(on_frame, &run);
            qz_standin_video_start();
            for (;;) {
                Sleep(50);
                std::lock_guard lock(run.mutex);
                if (run.ms.size() >= kFrames + 5) break;
            }
            qz_standin_video_stop();
            obs_remove_main_rendered_callback(on_frame, &run);
            flags.active = false;
            obs_enter_graphics();
            rgb32.destroy();
            yuy2.destroy();
            targets.release(true);
            obs_leave_graphics();
            // The first frames make the render targets and the cameras' textures.
            run.ms.erase(run.ms.begin(), run.ms.begin() + 5);
            std::printf("  %-5s %u camera%s: %7.3f\n", path.name, cameras, cameras == 1 ? " " : "s",
                        bench_median(run.ms));
        }
        std::printf("  %-5s memcpy of the frame (%zu bytes): %7.3f\n", path.name, path.frameBytes,
                    bench_memcpy_ms(path.frameBytes, kFrames));
    }
    qz_standin_shutdown();
    return 0;
}
