// A receiving process of the channel round-trip test: reads camera
// <index>'s RGB32 header, opens its shared texture on the header's adapter
// and takes each new frame with key 1 (never waiting), checks its pixels,
// counts it in consumerFrames and prints "frame <serial> <ok|bad> <us>"
// (the acquire time in microseconds). Ends after <count> frames or 20 s.
//   channel_test_receiver.exe <index> <count>
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/win32/d3d_adapter.h"
#include "channel/shared_texture.h"
#include "channel/tests/test_d3d.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

using namespace qz;

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 87;
    const uint32_t index = static_cast<uint32_t>(std::wcstoul(argv[1], nullptr, 10));
    const int count = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    const uint32_t rgb = static_cast<uint32_t>(ChannelFormat::RGB32);
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);

    ChannelHeaderMapping mapping;
    AdapterDevice dev;
    std::unique_ptr<SharedTexture> texture;
    test::ComPtr<ID3D11Texture2D> staging;
    int64_t opened_generation = 0, last_serial = 0;
    int seen = 0;
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (seen < count && GetTickCount64() < deadline) {
        Sleep(1);
        if (!mapping.valid()) {
            mapping = ChannelHeaderMapping::open(rgb, index, ChannelHeaderMapping::Access::ReadWrite);
            if (!mapping.valid()) continue;
            header_store(mapping.header()->consumers, 1);
        }
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        header_store(mapping.header()->consumerHeartbeatQpc, int64_t{now.QuadPart});
        auto h = read_channel_header(mapping.view(), rgb, index);
        if (!h || !header_carries_frames(*h, rgb, index) || h->serial == 0) continue;
        if (!texture || h->generation != opened_generation) {
            texture.reset();
            dev = create_device_on_adapter(LUID{h->adapterLuidLow, h->adapterLuidHigh});
            if (!dev.device) {
                std::printf("no-adapter %08lx\n", static_cast<unsigned long>(dev.hr));
                return 3;
            }
            auto opened = SharedTexture::open(dev.device.Get(), h->sharedHandle);
            if (!opened.texture) continue;  // replaced meanwhile
            texture = std::move(opened.texture);
            D3D11_TEXTURE2D_DESC sd = test::bgra_desc(h->width, h->height, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
            staging.Reset();
            dev.device->CreateTexture2D(&sd, nullptr, &staging);
            opened_generation = h->generation;
            last_serial = 0;
        }
        if (h->serial == last_serial) continue;
        LARGE_INTEGER t0{}, t1{};
        QueryPerformanceCounter(&t0);
        SharedTexture::Hold hold = texture->hold(1);
        QueryPerformanceCounter(&t1);
        if (!hold) continue;
        // The serial stamped before the producer released key 1 is the frame's.
        const int64_t serial = header_load(mapping.header()->serial);
        texture->copy_to(dev.context.Get(), staging.Get());
        const bool ok = test::staging_has(dev.context.Get(), staging.Get(), h->width, h->height, serial);
        hold.release(0);
        last_serial = serial;
        ++seen;
        header_add(mapping.header()->consumerFrames, int64_t{1});
        std::printf("frame %lld %s %lld\n", static_cast<long long>(serial), ok ? "ok" : "bad",
                    static_cast<long long>((t1.QuadPart - t0.QuadPart) * 1000000 / f.QuadPart));
        std::fflush(stdout);
    }
    if (mapping.valid()) header_store(mapping.header()->consumers, 0);
    return seen == count ? 0 : 1;
}
