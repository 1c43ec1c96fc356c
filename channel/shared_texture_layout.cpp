/*
 * Maps a pixel format and size to the row length and row count of one frame in CPU memory.
 */
#include "channel/shared_texture_layout.h"

namespace qz {

std::optional<TextureLayout> texture_layout(uint32_t format, uint32_t width, uint32_t height) noexcept {
    // Checked before any arithmetic: with both sides at most 16384, width * 4 cannot exceed 65536
    // and no product here wraps.
    if (width == 0 || height == 0 || width > kMaxSharedTextureDimension || height > kMaxSharedTextureDimension)
        return std::nullopt;
    switch (format) {
        case dxgi_format::R8G8B8A8_TYPELESS:
        case dxgi_format::R8G8B8A8_UNORM:
        case dxgi_format::R8G8B8A8_UNORM_SRGB:
        case dxgi_format::B8G8R8A8_UNORM:
        case dxgi_format::B8G8R8X8_UNORM:
        case dxgi_format::B8G8R8A8_TYPELESS:
        case dxgi_format::B8G8R8A8_UNORM_SRGB: return TextureLayout{width * 4, height};
        case dxgi_format::NV12:
            if (width % 2 || height % 2) return std::nullopt;
            // A 1280 x 720 frame gives 1280-byte rows and 720 + 360 = 1080 of them.
            return TextureLayout{width, height + height / 2};
        case dxgi_format::YUY2:
            if (width % 2) return std::nullopt;
            return TextureLayout{width * 2, height};
        default: return std::nullopt;
    }
}

}  // namespace qz
