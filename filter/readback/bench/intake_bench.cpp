// CPU cost of the read-back owner's intake per 1920 x 1080 frame (staging
// poll, keyed-mutex copy, map and copy into the relay slot), beside a plain
// memcpy of the same frame. Producer and intake run in this process, on
// camera 4's channel, one frame at a time.
#include "filter/media/media_types.h"
#include "filter/readback/texture_intake.h"
#include "native/channel/channel_producer.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

double thread_cpu_ms() {
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    const auto v = [](FILETIME f) { return (uint64_t{f.dwHighDateTime} << 32 | f.dwLowDateTime) / 1e4; };
    return v(k) + v(u);
}

double now_ms() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

void bench(qz::ChannelFormat format, uint32_t w, uint32_t h, int frames) {
    const bool nv12 = format == qz::ChannelFormat::NV12;
    const uint32_t index = 3;
    ComPtr<ID3D11Device> dev;
    ComPtr<ID3D11DeviceContext> ctx;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr,
                                 0, D3D11_SDK_VERSION, dev.GetAddressOf(), nullptr, ctx.GetAddressOf()))) {
        printf("no D3D11 device\n");
        return;
    }
    D3D11_TEXTURE2D_DESC d{nv12 ? w : w / 2,    h, 1, 1, nv12 ? DXGI_FORMAT_NV12 : DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                           D3D11_USAGE_DEFAULT, 0, 0, 0};
    ComPtr<ID3D11Texture2D> source;
    if (FAILED(dev->CreateTexture2D(&d, nullptr, source.GetAddressOf()))) return;
    auto producer = qz::ChannelProducer::create(qz::plugin_header_init(format, index, w, h, 60, 1));
    if (!producer) return;
    producer->attach_device(dev.Get());

    qz::readback::TextureIntake intake(index, format, {});
    intake.configure(w, h, 60, 1);
    intake.enable();
    const uint64_t bytes = qz::frame_bytes(format, w, h);
    std::vector<uint8_t> slot(bytes), copy(bytes, 1);

    double wall = 0, cpu = 0;
    int delivered = 0;
    for (int i = 0; i < frames + 5; ++i) {
        producer->publish(dev.Get(), ctx.Get(), source.Get());
        // Up to a few pump cycles until the frame is through the ring.
        for (int c = 0; c < 20; ++c) {
            const double w0 = now_ms(), c0 = thread_cpu_ms();
            int64_t ts = 0;
            const bool got = intake.read_frame(slot.data(), bytes, &ts);
            if (i >= 5) {  // after the texture open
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
    const double m0 = now_ms();
    for (int i = 0; i < frames; ++i) {
        std::memcpy(slot.data(), copy.data(), bytes);
        copy[i % bytes] ^= 1;
    }
    const double mem = (now_ms() - m0) / frames;
    printf(
        "%s %ux%u intake: %.3f ms wall, %.3f ms CPU per delivered frame (%d frames); memcpy of %llu bytes: %.3f ms\n",
        nv12 ? "NV12" : "YUY2", w, h, delivered ? wall / delivered : 0.0, delivered ? cpu / delivered : 0.0, delivered,
        static_cast<unsigned long long>(bytes), mem);
    intake.disable();
    producer->close();
}

}  // namespace

int main() {
    bench(qz::ChannelFormat::NV12, 1920, 1080, 200);
    bench(qz::ChannelFormat::YUY2, 1920, 1080, 200);
    return 0;
}
