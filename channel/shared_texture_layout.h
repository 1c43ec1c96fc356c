#pragma once
// Byte layout of one frame of a shared texture when it is held in CPU
// memory (the stand-in backend keeps its pixels this way): rows of rowBytes
// bytes, NV12's chroma rows following its luma rows. Pure: both trees.
#include <cstdint>
#include <optional>

namespace qz {

// DXGI_FORMAT codes the channels carry.
namespace dxgi_format {
inline constexpr uint32_t R8G8B8A8_TYPELESS = 27;
inline constexpr uint32_t R8G8B8A8_UNORM = 28;
inline constexpr uint32_t R8G8B8A8_UNORM_SRGB = 29;
inline constexpr uint32_t B8G8R8A8_UNORM = 87;
inline constexpr uint32_t B8G8R8X8_UNORM = 88;
inline constexpr uint32_t B8G8R8A8_TYPELESS = 90;
inline constexpr uint32_t B8G8R8A8_UNORM_SRGB = 91;
inline constexpr uint32_t NV12 = 103;
inline constexpr uint32_t YUY2 = 107;
}  // namespace dxgi_format

inline constexpr uint32_t kMaxSharedTextureDimension = 16384;

struct TextureLayout {
    uint32_t rowBytes = 0;
    uint32_t rows = 0;  // NV12: height + height / 2
    uint64_t bytes() const noexcept { return uint64_t{rowBytes} * rows; }
};

// nullopt for formats the channels do not carry, a zero or oversized
// extent, and odd NV12 sizes / odd YUY2 widths.
std::optional<TextureLayout> texture_layout(uint32_t format, uint32_t width, uint32_t height) noexcept;

}  // namespace qz
