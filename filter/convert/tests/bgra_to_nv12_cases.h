#pragma once
// BGRA pixels with their NV12 values computed by hand from the pass's
// formulas: the table that the conversions and the NV12 pass's shader
// are held to.
#include "filter/convert/bgra_to_nv12_flattened.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qz::nv12_cases {

constexpr BgraEncoding kFull{false, false}, kLimited{true, false}, kStraight{false, true}, kLimitedStraight{true, true};

struct Bgra {
    uint8_t b, g, r, a;
};

// Values from the formulas by hand, for a uniform 2 x 2 block.
struct Case {
    const char* what;
    BgraEncoding e;
    Bgra px;
    uint8_t y, cb, cr;
};
inline constexpr Case kCases[] = {
    {"white", kFull, {255, 255, 255, 255}, 235, 128, 128},
    {"black", kFull, {0, 0, 0, 255}, 16, 128, 128},
    // 16 + 219 * 0.2126 = 62.56; 128 - 112 * 0.2126 / 0.9278 = 102.34; 128 + 112
    {"red", kFull, {0, 0, 255, 255}, 63, 102, 240},
    // 16 + 219 * 0.7152 = 172.63; 128 - 112 * 0.7152 / 0.9278 = 41.66; 128 - 112 * 0.7152 / 0.7874 = 26.27
    {"green", kFull, {0, 255, 0, 255}, 173, 42, 26},
    // 16 + 219 * 0.0722 = 31.81; 128 + 112; 128 - 112 * 0.0722 / 0.7874 = 117.73
    {"blue", kFull, {255, 0, 0, 255}, 32, 240, 118},
    // 16 + 219 * 128 / 255 = 125.93
    {"grey 128", kFull, {128, 128, 128, 255}, 126, 128, 128},
    // 2126 * 126 + 7152 * 4 + 722 * 178 = 425000: 16 + 219 * 425000 / 2550000 = 52.5 exactly, rounds up
    {"luma half rounds up", kFull, {178, 4, 126, 255}, 53, 192, 175},
    {"alpha ignored when not straight", kFull, {255, 255, 255, 0}, 235, 128, 128},
    {"limited 16 is black", kLimited, {16, 16, 16, 255}, 16, 128, 128},
    {"limited 235 is white", kLimited, {235, 235, 235, 255}, 235, 128, 128},
    {"limited below 16 clamps", kLimited, {0, 0, 0, 255}, 16, 128, 128},
    {"limited above 235 clamps", kLimited, {255, 255, 255, 255}, 235, 128, 128},
    {"limited red", kLimited, {16, 16, 235, 255}, 63, 102, 240},
    // (126 - 16) / 219 * 219 = 110 exactly
    {"limited grey 126", kLimited, {126, 126, 126, 255}, 126, 128, 128},
    {"straight alpha 0", kStraight, {255, 255, 255, 0}, 16, 128, 128},
    {"straight alpha 128", kStraight, {255, 255, 255, 128}, 126, 128, 128},
    {"straight alpha 255", kStraight, {255, 255, 255, 255}, 235, 128, 128},
    // red * 128 / 255: 16 + 46.56 * 0.502 = 39.37; 128 - 25.66 * 0.502 = 115.12; 128 + 112 * 0.502 = 184.22
    {"straight red alpha 128", kStraight, {0, 0, 255, 128}, 39, 115, 184},
    {"premultiplied alpha 128 as is", kFull, {128, 128, 128, 128}, 126, 128, 128},
    {"limited straight white alpha 128", kLimitedStraight, {235, 235, 235, 128}, 126, 128, 128},
};

// The cases of one encoding.
inline std::vector<const Case*> cases_of(BgraEncoding e) {
    std::vector<const Case*> out;
    for (const Case& c : kCases)
        if (c.e.limitedRange == e.limitedRange && c.e.straightAlpha == e.straightAlpha) out.push_back(&c);
    return out;
}

// A frame of two rows holding the cases as 2 x 2 blocks, pixel x of a row
// from case (x / 2) mod their count.
inline std::vector<uint8_t> frame_of(const std::vector<const Case*>& cases, int width) {
    std::vector<uint8_t> f(size_t(width) * 2 * 4, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < width; ++x) {
            const Bgra& p = cases[size_t(x / 2) % cases.size()]->px;
            std::memcpy(&f[(size_t(y) * width + x) * 4], &p, 4);
        }
    return f;
}

}  // namespace qz::nv12_cases
