// The RGB32 intake per 1920 x 1080 frame, producer and intake in this
// process on camera 4's channel, one frame at a time: how long the
// producer's key is held (both demands: the RGB stage copy and the NV12
// pass's copy) beside one staging copy alone, the whole owner cycle, and
// the bottom-up copy into the relay (MFCopyImage, and row by row) beside a
// memcpy of the frame. Goals: key hold <= 2 x one staging copy; bottom-up
// copy <= 1.3 x memcpy.
#include "filter/convert/plane_copy.h"
#include "filter/readback/mf_copy_image.h"
#include "filter/readback/rgb_intake.h"
#include "channel/channel_producer.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

double now_ms() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Takes the samples by value because nth_element reorders them. An even count gives the upper of
// the two middle values: four samples pick index 2, the third smallest. An empty set gives 0,
// which the report must not divide by.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Calls `run` once untimed, so first-use costs stay out of the samples, then times n calls. With
// the default 101 the median is the true middle sample, index 50.
double median_ms(const std::function<void()>& run, int n = 101) {
    run();
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        const double a = now_ms();
        run();
        t.push_back(now_ms() - a);
    }
    return median(t);
}

void bottom_up_copy() {
    // A row is 1920 x 4 = 7680 bytes and the frame 7680 x 1080 = 8294400. Starting from uint64_t
    // keeps the products in 64 bits.
    const uint64_t rowBytes = uint64_t{kW} * 4, bytes = rowBytes * kH;
    std::vector<uint8_t> src(bytes), dst(bytes);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 13);
    const double memcpyMs = median_ms([&] { std::memcpy(dst.data(), src.data(), bytes); });
    // The negative row count asks copy_plane for the flipped order, so both strides stay positive
    // here, unlike the MFCopyImage call below.
    const double rowsMs = median_ms(
        [&] { qz::copy_plane(src.data(), ptrdiff_t(rowBytes), dst.data(), ptrdiff_t(rowBytes), rowBytes, -int(kH)); });
    printf("bottom-up RGB copy 1920x1080: memcpy %.3f ms, row copies %.3f ms (%.2f x memcpy)\n", memcpyMs, rowsMs,
           rowsMs / memcpyMs);
    if (auto mf = qz::readback::mf_copy_image()) {
        const double mfMs = median_ms([&] {
            // The destination starts at its last row and steps back by a negative stride: source
            // row 0 lands at offset 1079 x 7680 = 8286720 and source row 1079 at offset 0.
            mf(dst.data() + (kH - 1) * rowBytes, -LONG(rowBytes), src.data(), LONG(rowBytes), DWORD(rowBytes), kH);
        });
        printf(
            "bottom-up RGB copy with MFCopyImage (what the intake uses at this size): %.3f ms = %.2f x memcpy "
            "(goal <= 1.3)\n",
            mfMs, mfMs / memcpyMs);
    } else {
        printf("MFCopyImage not available\n");
    }
}

// Publishes a frame and runs one intake cycle in turn on this thread, then times a bare staging
// copy of the same shared texture, so that the key hold can be given as a multiple of it.
void key_hold(int frames, bool rgbDemand, bool nv12Demand) {
    const uint32_t index = 3;
    ComPtr<ID3D11Device> dev;
    ComPtr<ID3D11DeviceContext> ctx;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr,
                                 0, D3D11_SDK_VERSION, dev.GetAddressOf(), nullptr, ctx.GetAddressOf()))) {
        printf("no D3D11 device\n");
        return;
    }
    const CD3D11_TEXTURE2D_DESC d(DXGI_FORMAT_B8G8R8A8_UNORM, kW, kH, 1, 1, 0, D3D11_USAGE_STAGING,
                                  D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    ComPtr<ID3D11Texture2D> source, staging;
    // Neither result is tested here: a failed creation leaves its pointer null, which the check
    // after the producer's creation catches. The source gets no initial picture, as only times are
    // measured.
    dev->CreateTexture2D(&d, nullptr, source.GetAddressOf());
    dev->CreateTexture2D(&d, nullptr, staging.GetAddressOf());
    auto producer = qz::ChannelProducer::create(qz::plugin_header_init(qz::ChannelFormat::RGB32, index, kW, kH, 60, 1));
    if (!producer || !source || !staging) {
        printf("no producer\n");
        return;
    }
    producer->attach_device(dev.Get());
    qz::readback::RgbIntake intake(index, nullptr);
    intake.configure(kW, kH, 60, 1);
    intake.enable();
    intake.set_demand(rgbDemand, nv12Demand);
    std::vector<uint8_t> rgb(uint64_t{kW} * kH * 4), nv12(uint64_t{kW} * kH * 3 / 2);
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    std::vector<double> holds, cycles;
    int64_t ts = 0;
    int rgbFrames = 0, nv12Frames = 0;
    for (int n = 0; n < frames; ++n) {
        producer->publish(dev.Get(), ctx.Get(), source.Get());
        const double a = now_ms();
        // The hold value persists between cycles, so the old one is kept to tell whether this
        // cycle measured a new one.
        const int64_t before = intake.last_key_hold_qpc();
        // Each read returns whether it delivered a frame, and the bool adds 0 or 1 to its count.
        // Both reads run whatever the demand, so the cycle time covers both calls.
        rgbFrames += intake.read_rgb_frame(rgb.data(), rgb.size(), &ts);
        nv12Frames += intake.read_nv12_output(nv12.data(), nv12.size(), &ts);
        cycles.push_back(now_ms() - a);
        // An unchanged value is taken as no new hold and gives no sample. The first three cycles
        // are left out of the holds but stay in `cycles`, where the median damps them. At a 10 MHz
        // counter, 3000 ticks become 0.3 ms.
        if (n > 2 && intake.last_key_hold_qpc() != before)
            holds.push_back(double(intake.last_key_hold_qpc()) * 1000.0 / double(f.QuadPart));
    }
    // One staging copy out of the shared texture, as the key holder makes it.
    std::vector<double> copies;
    auto opened = qz::SharedTexture::open(dev.Get(), producer->header()->sharedHandle);
    for (int n = 0; opened.texture && n < frames; ++n) {
        producer->publish(dev.Get(), ctx.Get(), source.Get());
        // Takes the texture under key 1 and gives it back under key 0, once per publish. A frame
        // whose key is not obtained adds no sample.
        qz::SharedTexture::Hold key = opened.texture->hold(1);
        if (!key) continue;
        // The clock covers copy_to alone; taking and releasing the key stay outside it.
        const double a = now_ms();
        opened.texture->copy_to(ctx.Get(), staging.Get());
        copies.push_back(now_ms() - a);
        key.release(0);
    }
    const double hold = median(holds), copy = median(copies);
    printf("RGB32 intake 1920x1080, demand rgb=%d nv12=%d: %d RGB and %d NV12 frames of %d\n", rgbDemand, nv12Demand,
           rgbFrames, nv12Frames, frames);
    // Without copy samples the median is 0 and the ratio prints as 0.00 instead of dividing by
    // zero. A hold of 0.30 ms against a copy of 0.20 ms prints 1.50.
    printf("key hold per frame %.3f ms, one staging copy %.3f ms: %.2f x (goal <= 2)\n", hold, copy,
           copy > 0 ? hold / copy : 0.0);
    printf("whole owner cycle (poll, copies under the key, RGB read bottom-up, NV12 conversion): %.3f ms\n",
           median(cycles));
}

}  // namespace

// Runs both demands together and then each alone, to show what each adds to the hold. A call's
// producer and intake are destroyed on return, before the next call creates its own on the same
// channel.
int main() {
    bottom_up_copy();
    key_hold(150, true, true);
    key_hold(150, true, false);
    key_hold(150, false, true);
    return 0;
}
