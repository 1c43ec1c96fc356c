#pragma once
// Frame geometry of the NV12 and YUY2 intakes and the copy of a mapped
// staging texture into a tightly packed relay frame. Pure: both trees.
#include "native/channel/channel_header.h"

#include <cstdint>
#include <optional>

namespace qz::readback {

struct HeaderGeometry {
    uint32_t width = 1920;
    uint32_t height = 1080;
    uint32_t fpsNumerator = 60;
    uint32_t fpsDenominator = 1;
    bool operator==(const HeaderGeometry&) const = default;
};

// read_header_geometry on a copied header (nullopt: missing mapping). An
// invalid header or size gives 1920 x 1080 at 60/1.
HeaderGeometry header_geometry(const std::optional<ChannelHeader>& header, uint32_t format, uint32_t index) noexcept;

// Bytes of one tightly packed frame: RGB32 w*h*4, NV12 w*h*3/2, YUY2 w*h*2;
// 0 for another format code.
uint64_t frame_bytes(uint32_t format, uint32_t width, uint32_t height) noexcept;

// DXGI formats the intakes accept.
inline constexpr uint32_t kDxgiNV12 = 103;
inline constexpr uint32_t kDxgiRGBA8Typeless = 27;
inline constexpr uint32_t kDxgiRGBA8Unorm = 28;
inline constexpr uint32_t kDxgiRGBA8UnormSrgb = 29;

// The producer's texture matches its header: NV12 textures are NV12 at the
// video size; YUY2 textures are RGBA8 with one texel per two pixels.
bool texture_matches(uint32_t format, uint32_t dxgiFormat, uint32_t textureWidth, uint32_t textureHeight,
                     uint32_t videoWidth, uint32_t videoHeight) noexcept;

// Copies a mapped frame (rows rowPitch apart; the NV12 chroma plane starts
// at rowPitch * height) into dst, tightly packed. False when the pitch is
// shorter than a row or the sizes overflow; dst must hold frame_bytes().
bool copy_mapped_frame(uint32_t format, uint32_t width, uint32_t height, const uint8_t* src, uint64_t rowPitch,
                       uint64_t mappedBytes, uint8_t* dst) noexcept;

// DXGI formats the RGB32 intake accepts: B8G8R8A8 unorm, typeless, sRGB.
inline constexpr uint32_t kDxgiBGRA8Unorm = 87;
inline constexpr uint32_t kDxgiBGRA8Typeless = 90;
inline constexpr uint32_t kDxgiBGRA8UnormSrgb = 91;
bool rgb_texture_matches(uint32_t dxgiFormat, uint32_t textureWidth, uint32_t textureHeight, uint32_t videoWidth,
                         uint32_t videoHeight) noexcept;

// A mapped RGB staging texture that may be copied into a relay slot of
// byteCount bytes: data, a non-zero size, a pitch of at least one row,
// room for every row in the slot, and pitch * height without overflow.
bool rgb_mapping_usable(const void* data, uint64_t rowPitch, uint32_t width, uint32_t height,
                        uint64_t byteCount) noexcept;

// The RGB32 relay's layout: mapped row i becomes row height - 1 - i
// (rows of width * 4 bytes). Row by row; the caller checked the mapping.
void copy_rgb_bottom_up(const uint8_t* src, uint64_t rowPitch, uint32_t width, uint32_t height, uint8_t* dst) noexcept;

}  // namespace qz::readback
