// Conversion costs at 1920 × 1080 from BGRA: the double-precision
// references that define the bytes, beside a plain memcpy of the source.
#include "filter/convert/convert_from_bgra.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Both are even, so 4:2:0 chroma covers the frame in whole 2 x 2 blocks.
constexpr int kW = 1920, kH = 1080;

std::vector<uint8_t> picture() {
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    // A row is 7680 bytes, 30 x 256, so i * 31 alone would repeat the same bytes in every row; i /
    // 4097 shifts the pattern as it goes.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 31 + i / 4097);
    return px;
}

void BM_BgraToNv12Reference(benchmark::State& state) {
    const std::vector<uint8_t> src = picture();
    // One allocation for both planes: 2073600 luma bytes, then 1036800 of interleaved chroma
    // starting at kW * kH.
    std::vector<uint8_t> dst(size_t(kW) * kH * 3 / 2);
    for (auto _ : state) {
        qz::bgra_to_nv12_reference(src.data(), kW * 4, dst.data(), kW, dst.data() + size_t(kW) * kH, kW, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
}

void BM_BgraToYuy2Reference(benchmark::State& state) {
    const std::vector<uint8_t> src = picture();
    // Packed 4:2:2 averages two bytes per pixel, hence the stride of kW * 2.
    std::vector<uint8_t> dst(size_t(kW) * kH * 2);
    for (auto _ : state) {
        qz::bgra_to_yuy2_reference(src.data(), kW * 4, dst.data(), kW * 2, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
}

void BM_MemcpySource(benchmark::State& state) {
    const std::vector<uint8_t> src = picture();
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy can't be dropped as a
        // dead store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

BENCHMARK(BM_BgraToNv12Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BgraToYuy2Reference)->Unit(benchmark::kMillisecond);
// Reported in microseconds, unlike the conversions: scale by 1000 when comparing.
BENCHMARK(BM_MemcpySource)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
