#pragma once
// What the plug-in's benchmarks measure with: a millisecond clock, the
// median of a run, and one memcpy of a frame's bytes (the floor of any CPU
// copy of the pixels).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

inline double bench_now_ms() {
    LARGE_INTEGER c{}, f{};
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

inline double bench_median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median time of `runs` copies of `bytes` bytes between two buffers.
inline double bench_memcpy_ms(size_t bytes, uint32_t runs) {
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    std::vector<double> ms;
    for (uint32_t n = 0; n < runs; ++n) {
        a[n % bytes] = static_cast<uint8_t>(n);
        const double start = bench_now_ms();
        std::memcpy(b.data(), a.data(), bytes);
        ms.push_back(bench_now_ms() - start);
    }
    return bench_median(ms);
}
