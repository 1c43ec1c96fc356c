// qz_test_producer: publishes the moving test pattern into one camera's
// channel (header and shared texture) through the channel core's producer
// side, as the OBS plug-in does.
//
//   qz_test_producer.exe [--camera 1..4] [--format nv12|yuy2|rgb32] [--size WxH]
//                        [--fps N] [--seconds S] [--stop-event NAME] [--no-close]
//                        [--alpha straight|premultiplied|opaque] [--range full|limited]
//
// --alpha and --range describe (and shape) an RGB32 pattern: the header's
// alphaMode and colorRange say the same (default premultiplied, full, as
// the plug-in publishes RGB32).
// It runs for S seconds (0: until stopped), or until the named event is set,
// then closes its header (unless --no-close). Frame n carries n in its stamp.
// A frame the receiver's side turns away (it has not taken the one before)
// is dropped: the next period brings the next frame. The last line counts
// the frames published, those dropped so while a receiver was attached (the
// header's receiver fields live: frames lost) and those dropped while
// nobody received.
#include "filter/media/media_types.h"
#include "filter/test_producer/test_pattern.h"
#include "channel/channel_header_reader.h"
#include "channel/channel_producer.h"
#include "channel/win32/win_handle.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

struct Options {
    uint32_t camera = 1;
    qz::ChannelFormat format = qz::ChannelFormat::NV12;
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t fps = 30;
    double seconds = 0;
    std::wstring stopEvent;
    bool close = true;
    qz::testpattern::RgbPatternMode rgb;
};

bool parse(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        const wchar_t* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == L"--no-close") {
            o.close = false;
            continue;
        }
        if (!v) return false;
        ++i;
        if (a == L"--camera") {
            o.camera = static_cast<uint32_t>(wcstoul(v, nullptr, 10));
        } else if (a == L"--format") {
            const std::wstring f = v;
            if (f == L"nv12")
                o.format = qz::ChannelFormat::NV12;
            else if (f == L"yuy2")
                o.format = qz::ChannelFormat::YUY2;
            else if (f == L"rgb32")
                o.format = qz::ChannelFormat::RGB32;
            else
                return false;
        } else if (a == L"--alpha") {
            const std::wstring m = v;
            if (m == L"straight")
                o.rgb.alpha = qz::AlphaMode::Straight;
            else if (m == L"premultiplied")
                o.rgb.alpha = qz::AlphaMode::Premultiplied;
            else if (m == L"opaque")
                o.rgb.alpha = qz::AlphaMode::Opaque;
            else
                return false;
        } else if (a == L"--range") {
            const std::wstring r = v;
            if (r == L"full")
                o.rgb.limitedRange = false;
            else if (r == L"limited")
                o.rgb.limitedRange = true;
            else
                return false;
        } else if (a == L"--size") {
            if (swscanf(v, L"%ux%u", &o.width, &o.height) != 2) return false;
        } else if (a == L"--fps") {
            o.fps = static_cast<uint32_t>(wcstoul(v, nullptr, 10));
        } else if (a == L"--seconds") {
            o.seconds = wcstod(v, nullptr);
        } else if (a == L"--stop-event") {
            o.stopEvent = v;
        } else {
            return false;
        }
    }
    return o.camera >= 1 && o.camera <= 4 && o.fps >= 1 && o.fps <= 240;
}

// The staging texture the producer writes its frames into on a GPU
// backend (one RGBA8 texel carries two YUY2 pixels); a stand-in texture
// takes the rows directly.
bool make_staging(ID3D11Device* device, const Options& o, ComPtr<ID3D11Texture2D>& staging) {
    const bool nv12 = o.format == qz::ChannelFormat::NV12;
    const bool rgb = o.format == qz::ChannelFormat::RGB32;
    const CD3D11_TEXTURE2D_DESC d(nv12  ? DXGI_FORMAT_NV12
                                  : rgb ? DXGI_FORMAT_B8G8R8A8_UNORM
                                        : DXGI_FORMAT_R8G8B8A8_UNORM,
                                  nv12 || rgb ? o.width : o.width / 2, o.height, 1, 1, 0, D3D11_USAGE_STAGING,
                                  D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    return SUCCEEDED(device->CreateTexture2D(&d, nullptr, staging.GetAddressOf()));
}

const wchar_t* format_name(qz::ChannelFormat f) {
    return f == qz::ChannelFormat::NV12 ? L"NV12" : f == qz::ChannelFormat::YUY2 ? L"YUY2" : L"RGB32";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        fwprintf(stderr,
                 L"usage: qz_test_producer [--camera 1..4] [--format nv12|yuy2|rgb32] [--size WxH] [--fps N] "
                 L"[--seconds S] [--stop-event NAME] [--no-close] [--alpha straight|premultiplied|opaque] "
                 L"[--range full|limited]\n");
        return 2;
    }
    // The NV12 and YUY2 pattern is prepared once, so each of its frames
    // costs about a copy; an RGB32 frame is made whole, then copied in.
    const bool rgb = o.format == qz::ChannelFormat::RGB32;
    const qz::testpattern::PatternWriter pattern(o.format, o.width, o.height);
    std::vector<uint8_t> rgbFrame(rgb ? qz::frame_bytes(o.format, o.width, o.height) : 0);
    auto fill_rgb = [&](uint32_t n) {
        return qz::testpattern::fill_rgb_test_frame(o.width, o.height, n, o.rgb, rgbFrame.data(), rgbFrame.size());
    };
    if (rgb ? !fill_rgb(0) : !pattern.valid()) {
        fwprintf(stderr, L"qz_test_producer: %ux%u cannot be carried in this format\n", o.width, o.height);
        return 2;
    }

    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> ctx;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                   nullptr, 0, D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, ctx.GetAddressOf());
    if (FAILED(hr)) {
        fwprintf(stderr, L"qz_test_producer: D3D11CreateDevice failed: 0x%08X\n", static_cast<unsigned>(hr));
        return 3;
    }
    ComPtr<ID3D11Texture2D> staging;
    if (!make_staging(device.Get(), o, staging)) {
        fwprintf(stderr, L"qz_test_producer: cannot create the staging texture\n");
        return 3;
    }

    const uint32_t index = o.camera - 1;
    DWORD error = 0;
    qz::ChannelHeaderInit init = qz::plugin_header_init(o.format, index, o.width, o.height, o.fps, 1);
    if (o.format == qz::ChannelFormat::RGB32) {
        init.alphaMode = o.rgb.alpha;
        init.colorRange = o.rgb.limitedRange ? qz::ColorRange::Limited : qz::ColorRange::Full;
    }
    auto producer = qz::ChannelProducer::create(init, &error);
    if (!producer) {
        fwprintf(stderr, L"qz_test_producer: channel header not created: error=%lu\n", error);
        return 4;
    }
    producer->attach_device(device.Get());

    qz::UniqueHandle stop;
    if (!o.stopEvent.empty()) stop.reset(CreateEventW(nullptr, TRUE, FALSE, o.stopEvent.c_str()));
    qz::UniqueHandle timer(CreateWaitableTimerExW(nullptr, nullptr, 0x2 /* high resolution */, TIMER_ALL_ACCESS));
    if (!timer) timer.reset(CreateWaitableTimerW(nullptr, FALSE, nullptr));
    LARGE_INTEGER freq{}, epoch{};
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&epoch);
    // Frame n is due at epoch + n / fps, so the rate holds exactly on average.
    auto wait_for_frame = [&](uint32_t n) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        const int64_t due100ns = int64_t(n) * 10000000 / o.fps;
        const int64_t now100ns = (now.QuadPart - epoch.QuadPart) / freq.QuadPart * 10000000 +
                                 (now.QuadPart - epoch.QuadPart) % freq.QuadPart * 10000000 / freq.QuadPart;
        LARGE_INTEGER rel{};
        rel.QuadPart = -std::max<int64_t>(due100ns - now100ns, 1);
        if (!timer || !SetWaitableTimer(timer.get(), &rel, 0, nullptr, nullptr, FALSE)) {
            const DWORD ms = DWORD(-rel.QuadPart / 10000);
            if (!stop) {
                Sleep(ms);
                return true;
            }
            return WaitForSingleObject(stop.get(), ms) != WAIT_OBJECT_0;
        }
        HANDLE waits[2] = {timer.get(), stop.get()};
        return WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1;
    };

    wprintf(L"qz_test_producer: camera %u %ls %ux%u at %u fps\n", o.camera, format_name(o.format), o.width, o.height,
            o.fps);
    fflush(stdout);
    const ULONGLONG start = GetTickCount64();
    uint64_t published = 0, lost = 0, unreceived = 0;
    for (uint32_t n = 0;; ++n) {
        if (o.seconds > 0 && GetTickCount64() - start >= static_cast<ULONGLONG>(o.seconds * 1000)) break;
        if (rgb) fill_rgb(n);  // before the key is taken: only the copy runs under it
        const qz::PublishOutcome r =
            producer->publish_written(device.Get(), ctx.Get(), staging.Get(), [&](uint8_t* rows, uint32_t pitch) {
                if (!rgb) return pattern.write(n, rows, pitch);
                const uint32_t rowBytes = o.width * 4;
                for (uint32_t y = 0; y < o.height; ++y)
                    std::memcpy(rows + uint64_t{y} * pitch, rgbFrame.data() + uint64_t{y} * rowBytes, rowBytes);
            });
        if (r.result == qz::PublishResult::Published) {
            ++published;
        } else if (r.result == qz::PublishResult::Busy) {
            LARGE_INTEGER now{};
            QueryPerformanceCounter(&now);
            const qz::ChannelHeader h = qz::copy_channel_header(producer->header());
            ++(qz::header_receiver_present(h, now.QuadPart, freq.QuadPart) ? lost : unreceived);
        } else if (r.result == qz::PublishResult::Failed) {
            fwprintf(stderr, L"qz_test_producer: publish failed at %hs: 0x%08X\n", r.failedStep ? r.failedStep : "?",
                     static_cast<unsigned>(r.hr));
        }
        if (!wait_for_frame(n + 1)) break;
    }
    if (o.close) producer->close();
    wprintf(L"qz_test_producer: %llu frames published, %llu lost (busy while received), %llu busy unreceived\n",
            static_cast<unsigned long long>(published), static_cast<unsigned long long>(lost),
            static_cast<unsigned long long>(unreceived));
    return 0;
}
