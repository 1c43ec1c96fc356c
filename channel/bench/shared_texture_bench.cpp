// Frame hand-over costs at 1920 x 1080 BGRA through the shared texture the
// build chose: one publish (heartbeat, key 0, copy in, serial, key 1) and
// one receive (key 1, copy to a staging texture, Map, key 0).
#include "channel/channel_producer.h"
#include "channel/shared_texture.h"
#include "channel/tests/test_d3d.h"

#include <cstdio>

using namespace qz;

int main() {
    constexpr UINT W = 1920, H = 1080;
    constexpr int kFrames = 60;
    test::Device d = test::make_device();
    if (!d.device) return 1;
    test::ComPtr<ID3D11Texture2D> canvas, staging;
    D3D11_TEXTURE2D_DESC desc = test::bgra_desc(W, H);
    D3D11_TEXTURE2D_DESC sd = test::bgra_desc(W, H, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
    d.device->CreateTexture2D(&desc, nullptr, &canvas);
    d.device->CreateTexture2D(&sd, nullptr, &staging);
    auto producer = ChannelProducer::create(file_input_header_init(3, W, H, 60));
    if (!producer) return 2;
    producer->attach_device(d.device.Get());
    producer->publish(d.device.Get(), d.context.Get(), canvas.Get());
    auto opened = SharedTexture::open(d.device.Get(), producer->header()->sharedHandle);
    if (!opened.texture) return 3;
    opened.texture->hold(1).release(0);

    LARGE_INTEGER f{}, a{}, b{};
    QueryPerformanceFrequency(&f);
    double publish_ms = 0, receive_ms = 0;
    int published = 0, received = 0;
    for (int i = 0; i < kFrames; ++i) {
        QueryPerformanceCounter(&a);
        PublishOutcome o = producer->publish(d.device.Get(), d.context.Get(), canvas.Get());
        QueryPerformanceCounter(&b);
        publish_ms += double(b.QuadPart - a.QuadPart) * 1000 / f.QuadPart;
        published += o.result == PublishResult::Published;
        QueryPerformanceCounter(&a);
        if (SharedTexture::Hold hold = opened.texture->hold(1)) {
            opened.texture->copy_to(d.context.Get(), staging.Get());
            hold.release(0);
            D3D11_MAPPED_SUBRESOURCE m{};
            if (SUCCEEDED(d.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &m))) {
                d.context->Unmap(staging.Get(), 0);
                ++received;
            }
        }
        QueryPerformanceCounter(&b);
        receive_ms += double(b.QuadPart - a.QuadPart) * 1000 / f.QuadPart;
    }
    std::printf(
        "shared texture 1920x1080 BGRA, %d frames: publish %.2f ms/frame (%d published), "
        "receive to staging and map %.2f ms/frame (%d received)\n",
        kFrames, publish_ms / kFrames, published, receive_ms / kFrames, received);
    return 0;
}
