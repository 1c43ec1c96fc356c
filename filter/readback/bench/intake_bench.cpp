// CPU cost of the read-back owner's intake per 1920 x 1080 frame, beside a
// plain memcpy of the same frame, on both of its paths: the frame read from
// the texture's memory straight into the relay slot (the stand-in), and the
// Direct3D path's staging ring (poll, keyed-mutex copy, map and copy out),
// forced. Producer and intake run in this process, on camera 4's channel,
// one frame at a time; the intake's thread is timed, and the whole process
// (the runtime's own threads, its Direct3D command thread among them).
#include "filter/media/media_types.h"
#include "filter/readback/texture_intake.h"
#include "channel/channel_producer.h"
#include "testkit/thread_cpu.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;
using testkit::now_ms;

namespace {

double thread_cpu_ms() {
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    return testkit::filetime_ms(k) + testkit::filetime_ms(u);
}

void bench(qz::ChannelFormat format, uint32_t w, uint32_t h, int frames, bool ring) {
    const bool nv12 = format == qz::ChannelFormat::NV12;
    const uint32_t index = 3;
    ComPtr<ID3D11Device> dev;
    ComPtr<ID3D11DeviceContext> ctx;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr,
                                 0, D3D11_SDK_VERSION, dev.GetAddressOf(), nullptr, ctx.GetAddressOf()))) {
        printf("no D3D11 device\n");
        return;
    }
    const CD3D11_TEXTURE2D_DESC d(nv12 ? DXGI_FORMAT_NV12 : DXGI_FORMAT_R8G8B8A8_UNORM, nv12 ? w : w / 2, h, 1, 1, 0,
                                  D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(dev->CreateTexture2D(&d, nullptr, staging.GetAddressOf()))) return;
    auto producer = qz::ChannelProducer::create(qz::plugin_header_init(format, index, w, h, 60, 1));
    if (!producer) return;
    producer->attach_device(dev.Get());

    qz::readback::TextureIntake intake(index, format, {});
    intake.force_staging_ring(ring);
    intake.configure(w, h, 60, 1);
    intake.enable();
    const uint64_t bytes = qz::frame_bytes(format, w, h);
    std::vector<uint8_t> slot(bytes), copy(bytes, 1);
    const uint32_t rowBytes = nv12 ? w : 2 * w;
    const uint32_t rows = nv12 ? h * 3 / 2 : h;
    auto write = [&](uint8_t* dst, uint32_t pitch) {
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(dst + uint64_t{r} * pitch, copy.data() + uint64_t{r} * rowBytes, rowBytes);
    };

    double wall = 0, cpu = 0, process0 = 0, all0 = 0;
    int delivered = 0;
    for (int i = 0; i < frames + 5; ++i) {
        if (i == 5) {  // after the texture open
            process0 = testkit::process_cpu_ms(GetCurrentProcessId());
            all0 = now_ms();
        }
        producer->publish_written(dev.Get(), ctx.Get(), staging.Get(), write);
        // Up to a few pump cycles until the frame is through.
        for (int c = 0; c < 20; ++c) {
            const double w0 = now_ms(), c0 = thread_cpu_ms();
            int64_t ts = 0;
            const bool got = intake.read_frame(slot.data(), bytes, &ts);
            if (i >= 5) {
                wall += now_ms() - w0;
                cpu += thread_cpu_ms() - c0;
            }
            if (got) {
                if (i >= 5) ++delivered;
                break;
            }
            Sleep(1);
        }
    }
    const double process = testkit::process_cpu_ms(GetCurrentProcessId()) - process0, span = now_ms() - all0;
    const double m0 = now_ms();
    for (int i = 0; i < frames; ++i) {
        std::memcpy(slot.data(), copy.data(), bytes);
        copy[i % bytes] ^= 1;
    }
    const double mem = (now_ms() - m0) / frames;
    const double per = delivered ? 1.0 / delivered : 0.0;
    printf(
        "%s %ux%u, %s: intake %.3f ms wall, %.3f ms CPU per frame; whole process (producer included) %.3f ms CPU per "
        "frame, %.2f of a core; %d frames; memcpy of %llu bytes: %.3f ms\n",
        nv12 ? "NV12" : "YUY2", w, h, ring ? "staging ring (forced)" : "from memory", wall * per, cpu * per,
        process * per, span > 0 ? process / span : 0.0, delivered, static_cast<unsigned long long>(bytes), mem);
    intake.disable();
    producer->close();
}

}  // namespace

int main() {
    for (bool ring : {false, true}) {
        bench(qz::ChannelFormat::NV12, 1920, 1080, 200, ring);
        bench(qz::ChannelFormat::YUY2, 1920, 1080, 200, ring);
    }
    return 0;
}
