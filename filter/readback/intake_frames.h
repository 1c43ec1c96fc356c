#pragma once
// Frame geometry of the NV12 and YUY2 intakes and the copy of a mapped
// staging texture into a tightly packed relay frame. Pure: both trees.
#include "channel/channel_header.h"
#include "channel/shared_texture_layout.h"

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
HeaderGeometry header_geometry(const std::optional<ChannelHeader>& header, ChannelFormat format,
                               uint32_t index) noexcept;

// The producer's texture matches its header: NV12 textures are NV12 at the
// video size; YUY2 textures are RGBA8 (dxgi_format) with one texel per two
// pixels.
bool texture_matches(ChannelFormat format, uint32_t dxgiFormat, uint32_t textureWidth, uint32_t textureHeight,
                     uint32_t videoWidth, uint32_t videoHeight) noexcept;

// Copies a mapped NV12 or YUY2 frame (rows rowPitch apart; the NV12 chroma
// plane starts at rowPitch * height) into dst, tightly packed (frame_bytes
// of media_types.h). False when the pitch is shorter than a row or the
// sizes overflow.
bool copy_mapped_frame(ChannelFormat format, uint32_t width, uint32_t height, const uint8_t* src, uint64_t rowPitch,
                       uint64_t mappedBytes, uint8_t* dst) noexcept;

// An RGB32 producer's texture: B8G8R8A8 unorm, typeless or sRGB
// (dxgi_format) at the header's size.
bool rgb_texture_matches(uint32_t dxgiFormat, uint32_t textureWidth, uint32_t textureHeight, uint32_t videoWidth,
                         uint32_t videoHeight) noexcept;

// A mapped RGB staging texture that may be copied into a relay slot of
// byteCount bytes: data, a non-zero size, a pitch of at least one row,
// room for every row in the slot, and pitch * height without overflow.
// (The relay's RGB32 rows are bottom-up: copy_plane with a negative height.)
bool rgb_mapping_usable(const void* data, uint64_t rowPitch, uint32_t width, uint32_t height,
                        uint64_t byteCount) noexcept;

}  // namespace qz::readback
