/*
 * Decides whether a channel header, an opened texture and a mapped frame fit together before any
 * pixel is read. Header checks yield the video geometry, texture checks compare it with the real
 * surface, and mapping checks bound the copy by the bytes present. A mismatch yields an empty
 * geometry or false.
 */
#include "filter/readback/intake_frames.h"

#include "filter/convert/plane_copy.h"
#include "channel/channel_header_reader.h"

namespace qz::readback {

HeaderGeometry header_geometry(const std::optional<ChannelHeader>& header, ChannelFormat format,
                               uint32_t index) noexcept {
    HeaderGeometry g;
    if (!header) return g;
    const ChannelHeader& h = *header;
    if (h.magic != kChannelMagic || h.version != kChannelVersion || h.size != kChannelHeaderSize ||
        h.formatKind != static_cast<uint32_t>(format) || h.instanceIndex != index)
        return g;
    if (!channel_frame_size_valid(static_cast<uint32_t>(format), h.width, h.height)) return g;
    g.width = h.width;
    g.height = h.height;
    // Each half of the rate has its own default: 0/0 becomes 60/1 and 30/0 becomes 30/1.
    g.fpsNumerator = h.fpsNumerator ? h.fpsNumerator : 60;
    g.fpsDenominator = h.fpsDenominator ? h.fpsDenominator : 1;
    return g;
}

bool texture_matches(ChannelFormat format, uint32_t dxgiFormat, uint32_t textureWidth, uint32_t textureHeight,
                     uint32_t videoWidth, uint32_t videoHeight) noexcept {
    if (format == ChannelFormat::NV12)
        return dxgiFormat == dxgi_format::NV12 && textureWidth == videoWidth && textureHeight == videoHeight;
    // One four-byte texel carries two YUY2 pixels, so 1920 wide video needs a 960 wide texture.
    // Widening before doubling keeps a huge texture width from wrapping round to a match.
    if (format == ChannelFormat::YUY2)
        return (dxgiFormat == dxgi_format::R8G8B8A8_TYPELESS || dxgiFormat == dxgi_format::R8G8B8A8_UNORM ||
                dxgiFormat == dxgi_format::R8G8B8A8_UNORM_SRGB) &&
               uint64_t{textureWidth} * 2 == videoWidth && textureHeight == videoHeight;
    // RGB32 ends here as false; rgb_texture_matches is its test.
    return false;
}

bool rgb_texture_matches(uint32_t dxgiFormat, uint32_t textureWidth, uint32_t textureHeight, uint32_t videoWidth,
                         uint32_t videoHeight) noexcept {
    return (dxgiFormat == dxgi_format::B8G8R8A8_UNORM || dxgiFormat == dxgi_format::B8G8R8A8_TYPELESS ||
            dxgiFormat == dxgi_format::B8G8R8A8_UNORM_SRGB) &&
           textureWidth == videoWidth && textureHeight == videoHeight;
}

bool rgb_mapping_usable(const void* data, uint64_t rowPitch, uint32_t width, uint32_t height,
                        uint64_t byteCount) noexcept {
    if (!data || width == 0 || height == 0) return false;
    const uint64_t rowBytes = uint64_t{width} * 4;
    // Dividing avoids an overflowing product. For 1920 x 1080, byteCount must be at least 7680 x
    // 1080 = 8294400.
    if (rowPitch < rowBytes || byteCount / rowBytes < height) return false;
    // Keeps pitch times height within ptrdiff_t, so offsets to any row can be signed, as a
    // bottom-up walk needs.
    return rowPitch <= uint64_t(PTRDIFF_MAX) / height && height <= uint64_t(INT32_MAX);
}

bool copy_mapped_frame(ChannelFormat format, uint32_t width, uint32_t height, const uint8_t* src, uint64_t rowPitch,
                       uint64_t mappedBytes, uint8_t* dst) noexcept {
    if (!src || !dst || width == 0 || height == 0) return false;
    uint64_t rowBytes = 0;
    uint64_t rows = 0;
    if (format == ChannelFormat::NV12) {
        if (width % 2 || height % 2) return false;
        rowBytes = width;
        // The luma rows are followed by half as many interleaved chroma rows: 1080 gives 1620.
        rows = uint64_t{height} * 3 / 2;
    } else if (format == ChannelFormat::YUY2) {
        rowBytes = uint64_t{width} * 2;
        rows = height;
    } else {
        return false;
    }
    // The last row needs only rowBytes, not a whole pitch.
    if (rowPitch < rowBytes || rowPitch > (UINT64_MAX - rowBytes) / rows) return false;
    // The pitch limit above keeps this sum from overflowing. NV12 at 1920 x 1080 with pitch 2048
    // needs 1619 x 2048 + 1920 = 3317632 bytes.
    if ((rows - 1) * rowPitch + rowBytes > mappedBytes) return false;
    if (rowPitch > uint64_t(PTRDIFF_MAX) || rows > uint64_t(INT32_MAX)) return false;
    // Rows are packed without padding in `dst`, which the caller must size for rowBytes x rows; it
    // is not checked here.
    return copy_plane(src, ptrdiff_t(rowPitch), dst, ptrdiff_t(rowBytes), size_t(rowBytes), int(rows));
}

}  // namespace qz::readback
