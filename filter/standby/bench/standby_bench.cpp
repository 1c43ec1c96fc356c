// Standby picture costs at 1920 × 1080: one fill from the cache beside a
// plain memcpy of the same size, and the one-time composition per format
// (synthetic 1053 × 282 logo, text laid out but not drawn on this host).
#include "filter/standby/standby_picture.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using qz::SubtypeCode;
constexpr uint32_t kW = 1920, kH = 1080;

// Four bytes per pixel, 1,187,784 in all. The values wrap at 256, so byte 9 is 279 - 256 = 23, and
// the pattern repeats every 256 bytes, or 64 pixels.
std::vector<uint8_t> synthetic_logo() {
    std::vector<uint8_t> px(size_t(1053) * 282 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 31);
    return px;
}

void BM_FillFromCache(benchmark::State& state) {
    const auto code = SubtypeCode(state.range(0));
    qz::StandbyPicture picture;
    std::vector<uint8_t> dest(qz::frame_bytes(code, kW, kH));
    // Done before the timed loop so that the composition does not count towards the cost of a
    // fill.
    qz::fill_standby_frame(picture, code, dest.data(), kW, kH);  // composes once
    for (auto _ : state) {
        qz::fill_standby_frame(picture, code, dest.data(), kW, kH);
        // Together with the clobber below this makes the written frame count as used, so the
        // compiler cannot drop the fill.
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dest.size()));
}

void BM_Memcpy(benchmark::State& state) {
    const auto code = SubtypeCode(state.range(0));
    // Source and destination have the size BM_FillFromCache uses for the same code, which makes
    // the two throughput figures comparable.
    std::vector<uint8_t> src(qz::frame_bytes(code, kW, kH), 7), dest(src.size());
    for (auto _ : state) {
        std::memcpy(dest.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dest.size()));
}

void BM_Compose(benchmark::State& state) {
    const auto code = SubtypeCode(state.range(0));
    const std::vector<uint8_t> logo = synthetic_logo();
    // Lives outside the loop, so each composition after the first is handed the vector the
    // previous one left.
    std::vector<uint8_t> out;
    for (auto _ : state) {
        const bool ok = qz::compose_standby_frame(code, kW, kH, logo, 1053, 282, qz::kStandbyText, out);
        benchmark::DoNotOptimize(ok);
    }
}

// Each Arg reaches the benchmark as state.range(0) and is cast to a SubtypeCode; 201 is NV12 and
// 301 is YUY2.
#define FORMATS ->Arg(101)->Arg(201)->Arg(301)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_FillFromCache) FORMATS;
BENCHMARK(BM_Memcpy) FORMATS;
// The later Unit call replaces the microseconds set inside FORMATS, so composition is reported in
// milliseconds.
BENCHMARK(BM_Compose) FORMATS->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
