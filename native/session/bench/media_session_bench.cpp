// Costs of the media session in this tree's build, with physical anchors:
//   - a publish from the 1920 x 1080 canvas (a receiver hands each frame
//     back at once), against a memcpy of the same 8.3 MB frame;
//   - opening a 24-megapixel JPEG (decode, orientation, reduction to the
//     canvas) and rendering it, with the process's peak memory.
#include "channel/shared_texture.h"
#include "native/media/media_error.h"
#include "native/session/media_session.h"
#include "native/session/tests/media_test_support.h"

#include <psapi.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qz;
using Microsoft::WRL::ComPtr;

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Memory {
    double peakWorkingSetMb, workingSetMb;
};
Memory memory() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return {c.PeakWorkingSetSize / 1048576.0, c.WorkingSetSize / 1048576.0};
}

// A 6000 x 4000 JPEG of smooth gradients, written by the imaging component.
std::wstring write_big_jpeg() {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    const std::wstring path = std::wstring(dir) + L"qz-bench-24mp.jpg";
    constexpr UINT W = 6000, H = 4000;
    ComPtr<IWICImagingFactory> f;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&f));
    if (SUCCEEDED(hr)) hr = f->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = f->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(W, H);
    WICPixelFormatGUID pf = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&pf);
    std::vector<uint8_t> rows(size_t(W) * 3 * 100);
    for (UINT y = 0; SUCCEEDED(hr) && y < H; y += 100) {
        for (UINT r = 0; r < 100; ++r)
            for (UINT x = 0; x < W; ++x) {
                uint8_t* p = &rows[(size_t(r) * W + x) * 3];
                p[0] = uint8_t(x * 255 / W), p[1] = uint8_t((y + r) * 255 / H), p[2] = uint8_t((x + y + r) / 40);
            }
        hr = frame->WritePixels(100, W * 3, UINT(rows.size()), rows.data());
    }
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    return SUCCEEDED(hr) ? path : std::wstring();
}

// The anchor: the imaging component's decode of the same file to 32-bit
// BGRA, and nothing else.
double bare_decode_ms(const std::wstring& path) {
    const double t0 = now_ms();
    return test::decode_picture_file(path) ? now_ms() - t0 : -1;
}

void bench_big_picture() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::wstring path = write_big_jpeg();
    if (path.empty()) {
        std::printf("24-megapixel JPEG: could not be written here\n");
        return;
    }
    std::printf("24-megapixel JPEG: bare decode to BGRA %.0f ms\n", bare_decode_ms(path));
    const Memory before = memory();
    const LayoutFields l = test::layout(1920, 1080);
    auto s = MediaSession::create(0, &l);
    double t0 = now_ms();
    s->open(path.c_str(), true);
    const double open_ms = now_ms() - t0;
    t0 = now_ms();
    s->render(&l);
    const double render_ms = now_ms() - t0;
    const LayoutFields turned = test::layout(1920, 1080, 30, 90, 100, 0);
    t0 = now_ms();
    s->render(&turned);
    const double turned_ms = now_ms() - t0;
    const Memory after = memory();
    std::printf(
        "24-megapixel JPEG (6000x4000) on a 1920x1080 canvas: open %.0f ms, render %.1f ms, "
        "render turned 90 %.1f ms; peak working set %.0f MB (%.0f MB before the open, %.0f MB after the renders)\n",
        open_ms, render_ms, turned_ms, after.peakWorkingSetMb, before.workingSetMb, after.workingSetMb);
    s.reset();
    DeleteFileW(path.c_str());
}

void bench_publish() {
    constexpr int kFrames = 120;
    const LayoutFields l = test::layout(1920, 1080);
    auto s = MediaSession::create(0, &l);
    s->open(test::picture_fixture(L"quad.png").c_str(), true);
    s->render(&l);
    if (s->publish() != PublishResult::Published) return;
    // The receiver's end, opened once: each frame is handed back at once.
    const auto h = test::rgb32_header(0);
    AdapterDevice dev = create_device_on_adapter(LUID{h->adapterLuidLow, h->adapterLuidHigh});
    auto receiver = SharedTexture::open(dev.device.Get(), h->sharedHandle);
    if (!receiver.texture) return;
    // Publishes and copies alternate, so that both see the same load.
    std::vector<uint8_t> a(size_t(1920) * 1080 * 4, 1), b(a.size());
    double publish_ms = 0, copy_ms = 0, best_publish = 1e9, best_copy = 1e9;
    int published = 0;
    for (int i = 0; i < kFrames; ++i) {
        receiver.texture->hold(1).release(0);
        double t0 = now_ms();
        published += s->publish() == PublishResult::Published;
        const double p = now_ms() - t0;
        a[size_t(i)] = uint8_t(i);
        t0 = now_ms();
        std::memcpy(b.data(), a.data(), a.size());
        const double c = now_ms() - t0;
        publish_ms += p, copy_ms += c;
        best_publish = std::min(best_publish, p), best_copy = std::min(best_copy, c);
    }
    const double per_publish = publish_ms / kFrames, per_copy = copy_ms / kFrames;
    std::printf(
        "publish from the 1920x1080 canvas: %.2f ms/frame mean, %.2f best (%d of %d published); memcpy of "
        "the frame %.2f ms mean, %.2f best; ratio %.2f mean, %.2f best (goal at most 2)\n",
        per_publish, best_publish, published, kFrames, per_copy, best_copy, per_publish / per_copy,
        best_publish / best_copy);
}

}  // namespace

int main() {
    test::reset_camera_settings();
    try {
        bench_publish();
        bench_big_picture();
    } catch (const MediaError& e) {
        std::printf("media session failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
