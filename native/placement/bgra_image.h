#pragma once
// A CPU picture in 8-bit BGRA, rows packed (pitch = width * 4), straight
// alpha unless said otherwise. Pure: both trees.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

struct BgraImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    BgraImage() = default;
    BgraImage(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t{w} * h * 4) {}

    size_t pitch() const noexcept { return size_t{width} * 4; }
    uint8_t* row(uint32_t y) noexcept { return pixels.data() + size_t{y} * pitch(); }
    const uint8_t* row(uint32_t y) const noexcept { return pixels.data() + size_t{y} * pitch(); }
    uint8_t* at(uint32_t x, uint32_t y) noexcept { return row(y) + size_t{x} * 4; }
    const uint8_t* at(uint32_t x, uint32_t y) const noexcept { return row(y) + size_t{x} * 4; }
};

}  // namespace qz
