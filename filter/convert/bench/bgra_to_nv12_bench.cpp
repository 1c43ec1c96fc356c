// BGRA to NV12 at 1920 x 1080, single thread: the pass's CPU conversion
// (the fast path, checked equal to the reference on the same frame) beside
// libswscale's BGRA to NV12 and libyuv's ARGBToNV12 where they are
// installed. Prints median times and the ratios of the speed goal
// (at most 1/4 of swscale's time and 1.5 x libyuv's).
#include "filter/convert/bgra_to_nv12_flattened.h"

#if QZ_BENCH_SWSCALE
extern "C" {
#include <libswscale/swscale.h>
}
#endif
#if QZ_BENCH_LIBYUV
#include <libyuv.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

double median_ms(const std::function<void()>& run) {
    for (int i = 0; i < 3; ++i) run();  // warm up
    std::vector<double> t;
    for (int i = 0; i < 41; ++i) {
        const auto a = std::chrono::steady_clock::now();
        run();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    return t[t.size() / 2];
}

}  // namespace

int main() {
    using namespace qz::convert;
    std::mt19937 rng(1);
    std::vector<uint8_t> src(size_t(kW) * kH * 4);
    for (auto& b : src) b = uint8_t(rng());
    std::vector<uint8_t> y(size_t(kW) * kH), uv(size_t(kW) * kH / 2), ry(y.size()), ruv(uv.size());

    struct Mode {
        const char* name;
        BgraEncoding e;
    } modes[] = {{"full range, opaque/premultiplied", {false, false}},
                 {"full range, straight alpha", {false, true}},
                 {"limited range, straight alpha", {true, true}}};
    double fast = 0;
    for (const Mode& m : modes) {
        const double ms = median_ms(
            [&] { bgra_to_nv12_flattened(src.data(), kW * 4, y.data(), kW, uv.data(), kW, kW, kH, m.e); });
        const double refMs = median_ms([&] {
            bgra_to_nv12_flattened_reference(src.data(), kW * 4, ry.data(), kW, ruv.data(), kW, kW, kH, m.e);
        });
        const bool exact = y == ry && uv == ruv;
        std::printf("pass CPU conversion (%s): %.3f ms, reference %.1f ms, %s\n", m.name, ms, refMs,
                    exact ? "exact to the reference" : "DIFFERS FROM THE REFERENCE");
        if (&m == &modes[0]) fast = ms;
    }

#if QZ_BENCH_SWSCALE
    SwsContext* sws = sws_getContext(kW, kH, AV_PIX_FMT_BGRA, kW, kH, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    const uint8_t* srcPlanes[1] = {src.data()};
    const int srcStrides[1] = {kW * 4};
    uint8_t* dstPlanes[2] = {y.data(), uv.data()};
    const int dstStrides[2] = {kW, kW};
    const double swsMs = median_ms([&] { sws_scale(sws, srcPlanes, srcStrides, 0, kH, dstPlanes, dstStrides); });
    sws_freeContext(sws);
    std::printf("libswscale BGRA -> NV12: %.3f ms; pass / swscale = %.3f (goal <= 0.25)\n", swsMs, fast / swsMs);
#else
    std::printf("libswscale BGRA -> NV12: not measured (libswscale-dev not installed)\n");
#endif
#if QZ_BENCH_LIBYUV
    const double yuvMs = median_ms(
        [&] { libyuv::ARGBToNV12(src.data(), kW * 4, y.data(), kW, uv.data(), kW, kW, kH); });
    std::printf("libyuv ARGBToNV12: %.3f ms; pass / libyuv = %.2f (goal <= 1.5)\n", yuvMs, fast / yuvMs);
#else
    std::printf("libyuv ARGBToNV12: not measured (libyuv-dev not installed)\n");
#endif
    return 0;
}
