#pragma once
// STAND-IN until the standby-picture and frame-relay modules land.
#include <cstdint>
#include <vector>

namespace qz {

// Per-filter standby cache: the composed frame and its key.
struct StandbyCache {
    int32_t subtype = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;
};

void fill_black_frame(int32_t subtype, uint8_t* dest, int32_t width, int32_t height);
void fill_standby_frame(StandbyCache& cache, int32_t subtype, uint8_t* dest, int32_t width, int32_t height);

}  // namespace qz
