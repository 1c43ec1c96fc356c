#include "filter/readback/intake_frames.h"

#include "native/channel/channel_codes.h"

#include <cstring>

namespace qz::readback {
namespace {

bool size_valid(uint32_t format, uint32_t w, uint32_t h) noexcept {
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    if (format == static_cast<uint32_t>(ChannelFormat::NV12)) return w % 2 == 0 && h % 2 == 0;
    if (format == static_cast<uint32_t>(ChannelFormat::YUY2)) return w % 2 == 0;
    return true;
}

}  // namespace

HeaderGeometry header_geometry(const std::optional<ChannelHeader>& header, uint32_t format, uint32_t index) noexcept {
    HeaderGeometry g;
    if (!header) return g;
    const ChannelHeader& h = *header;
    if (h.magic != kChannelMagic || h.version != kChannelVersion || h.size != kChannelHeaderSize ||
        h.formatKind != format || h.instanceIndex != index)
        return g;
    if (!size_valid(format, h.width, h.height)) return g;
    g.width = h.width;
    g.height = h.height;
    g.fpsNumerator = h.fpsNumerator ? h.fpsNumerator : 60;
    g.fpsDenominator = h.fpsDenominator ? h.fpsDenominator : 1;
    return g;
}

uint64_t frame_bytes(uint32_t format, uint32_t width, uint32_t height) noexcept {
    const uint64_t px = uint64_t{width} * height;
    switch (static_cast<ChannelFormat>(format)) {
        case ChannelFormat::RGB32: return px * 4;
        case ChannelFormat::NV12: return px * 3 / 2;
        case ChannelFormat::YUY2: return px * 2;
    }
    return 0;
}

bool texture_matches(uint32_t format, uint32_t dxgiFormat, uint32_t textureWidth, uint32_t textureHeight,
                     uint32_t videoWidth, uint32_t videoHeight) noexcept {
    if (format == static_cast<uint32_t>(ChannelFormat::NV12))
        return dxgiFormat == kDxgiNV12 && textureWidth == videoWidth && textureHeight == videoHeight;
    if (format == static_cast<uint32_t>(ChannelFormat::YUY2))
        return (dxgiFormat == kDxgiRGBA8Typeless || dxgiFormat == kDxgiRGBA8Unorm ||
                dxgiFormat == kDxgiRGBA8UnormSrgb) &&
               uint64_t{textureWidth} * 2 == videoWidth && textureHeight == videoHeight;
    return false;
}

bool rgb_texture_matches(uint32_t dxgiFormat, uint32_t textureWidth, uint32_t textureHeight, uint32_t videoWidth,
                         uint32_t videoHeight) noexcept {
    return (dxgiFormat == kDxgiBGRA8Unorm || dxgiFormat == kDxgiBGRA8Typeless || dxgiFormat == kDxgiBGRA8UnormSrgb) &&
           textureWidth == videoWidth && textureHeight == videoHeight;
}

bool rgb_mapping_usable(const void* data, uint64_t rowPitch, uint32_t width, uint32_t height,
                        uint64_t byteCount) noexcept {
    if (!data || width == 0 || height == 0) return false;
    const uint64_t rowBytes = uint64_t{width} * 4;
    if (rowPitch < rowBytes || byteCount / rowBytes < height) return false;
    return rowPitch <= UINT64_MAX / height;
}

void copy_rgb_bottom_up(const uint8_t* src, uint64_t rowPitch, uint32_t width, uint32_t height, uint8_t* dst) noexcept {
    const uint64_t rowBytes = uint64_t{width} * 4;
    for (uint64_t i = 0; i < height; ++i) std::memcpy(dst + (height - 1 - i) * rowBytes, src + i * rowPitch, rowBytes);
}

bool copy_mapped_frame(uint32_t format, uint32_t width, uint32_t height, const uint8_t* src, uint64_t rowPitch,
                       uint64_t mappedBytes, uint8_t* dst) noexcept {
    if (!src || !dst || width == 0 || height == 0) return false;
    uint64_t rowBytes = 0;
    uint64_t rows = 0;
    if (format == static_cast<uint32_t>(ChannelFormat::NV12)) {
        if (width % 2 || height % 2) return false;
        rowBytes = width;
        rows = uint64_t{height} * 3 / 2;
    } else if (format == static_cast<uint32_t>(ChannelFormat::YUY2)) {
        rowBytes = uint64_t{width} * 2;
        rows = height;
    } else {
        return false;
    }
    // The last row needs only rowBytes, not a whole pitch.
    if (rowPitch < rowBytes || rowPitch > (UINT64_MAX - rowBytes) / rows) return false;
    if ((rows - 1) * rowPitch + rowBytes > mappedBytes) return false;
    for (uint64_t r = 0; r < rows; ++r) std::memcpy(dst + r * rowBytes, src + r * rowPitch, rowBytes);
    return true;
}

}  // namespace qz::readback
