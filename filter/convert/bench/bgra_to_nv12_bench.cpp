// BGRA to NV12 at 1920 x 1080, single thread: the pass's CPU conversion
// (the fast path, checked equal to the reference on the same frame) beside
// libswscale's BGRA to NV12 and libyuv's ARGBToNV12 where they are
// installed. Prints median and best times of runs that take turns (each
// conversion meets caches the others used, as a frame fresh from a staging
// texture does), the ratios of the speed goal (at most 1/4 of swscale's
// time and 1.5 x libyuv's), and the pass beside libyuv back to back.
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

double time_ms(const std::function<void()>& run) {
    const auto a = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

struct Timing {
    double median = 0, best = 0;
};

// The runs take turns, so that a busy machine slows all of them alike.
std::vector<Timing> interleaved(const std::vector<std::function<void()>>& runs, int rounds = 41) {
    std::vector<std::vector<double>> t(runs.size());
    for (int r = 0; r < rounds + 3; ++r)
        for (size_t i = 0; i < runs.size(); ++i) {
            const double ms = time_ms(runs[i]);
            if (r >= 3) t[i].push_back(ms);  // the first rounds warm up
        }
    std::vector<Timing> out;
    for (auto& v : t) {
        std::sort(v.begin(), v.end());
        out.push_back({v[v.size() / 2], v.front()});
    }
    return out;
}

}  // namespace

int main() {
    using namespace qz;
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
    for (const Mode& m : modes) {
        bgra_to_nv12_flattened(src.data(), kW * 4, y.data(), kW, uv.data(), kW, kW, kH, m.e);
        bgra_to_nv12_flattened_reference(src.data(), kW * 4, ry.data(), kW, ruv.data(), kW, kW, kH, m.e);
        std::printf("%s: %s\n", m.name, y == ry && uv == ruv ? "exact to the reference" : "DIFFERS FROM THE REFERENCE");
    }

    std::vector<const char*> names;
    std::vector<std::function<void()>> runs;
    for (const Mode& m : modes) {
        names.push_back(m.name);
        runs.push_back(
            [&, e = m.e] { bgra_to_nv12_flattened(src.data(), kW * 4, y.data(), kW, uv.data(), kW, kW, kH, e); });
    }
    names.push_back("reference, opaque/premultiplied");
    runs.push_back([&] {
        bgra_to_nv12_flattened_reference(src.data(), kW * 4, ry.data(), kW, ruv.data(), kW, kW, kH, {false, false});
    });
#if QZ_BENCH_SWSCALE
    SwsContext* sws =
        sws_getContext(kW, kH, AV_PIX_FMT_BGRA, kW, kH, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* srcPlanes[1] = {src.data()};
    const int srcStrides[1] = {kW * 4};
    uint8_t* dstPlanes[2] = {y.data(), uv.data()};
    const int dstStrides[2] = {kW, kW};
    const size_t swsAt = runs.size();
    names.push_back("libswscale BGRA -> NV12");
    runs.push_back([&] { sws_scale(sws, srcPlanes, srcStrides, 0, kH, dstPlanes, dstStrides); });
#endif
#if QZ_BENCH_LIBYUV
    const size_t yuvAt = runs.size();
    names.push_back("libyuv ARGBToNV12");
    runs.push_back([&] { libyuv::ARGBToNV12(src.data(), kW * 4, y.data(), kW, uv.data(), kW, kW, kH); });
#endif
    const std::vector<Timing> t = interleaved(runs);
    for (size_t i = 0; i < t.size(); ++i)
        std::printf("%-40s median %7.3f ms, best %7.3f ms\n", names[i], t[i].median, t[i].best);
    const Timing pass = t[0];
#if QZ_BENCH_SWSCALE
    sws_freeContext(sws);
    std::printf("pass / swscale: median %.3f, best %.3f (goal <= 0.25)\n", pass.median / t[swsAt].median,
                pass.best / t[swsAt].best);
#else
    std::printf("libswscale: not measured (libswscale-dev not installed)\n");
#endif
#if QZ_BENCH_LIBYUV
    std::printf("pass / libyuv: median %.2f, best %.2f (goal <= 1.5)\n", pass.median / t[yuvAt].median,
                pass.best / t[yuvAt].best);
    // Back to back, each with its data warm in the caches.
    const Timing warmPass = interleaved({runs[0]}).front(), warmYuv = interleaved({runs[yuvAt]}).front();
    std::printf("back to back (warm caches): pass %.3f ms, libyuv %.3f ms, pass / libyuv %.2f (medians)\n",
                warmPass.median, warmYuv.median, warmPass.median / warmYuv.median);
#else
    std::printf("libyuv: not measured (libyuv-dev not installed)\n");
#endif
    return 0;
}
