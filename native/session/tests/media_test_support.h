#pragma once
// Helpers of the media session tests: the camera's header as a receiver
// sees it, and the frame in its shared texture, read the way the camera
// filter reads it (open by handle on the header's adapter, key 1, copy,
// key 0).
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/win32/d3d_adapter.h"
#include "channel/settings/instance_settings.h"
#include "channel/shared_texture.h"
#include "native/picture/tests/picture_test_support.h"
#include "native/placement/bgra_image.h"
#include "native/placement/layout_rules.h"

#include <cstring>
#include <optional>
#include <vector>

namespace qz::test {

inline LayoutFields layout(int32_t w, int32_t h, int32_t fps = 30, int32_t rotation = 0, int32_t ox = 0,
                           int32_t oy = 0) {
    return {w, h, fps, rotation, ox, oy};
}

// A copy of camera `index`'s RGB32 header, or none when it does not exist.
inline std::optional<ChannelHeader> rgb32_header(uint32_t index) {
    auto m = ChannelHeaderMapping::open(uint32_t(ChannelFormat::RGB32), index, ChannelHeaderMapping::Access::ReadOnly);
    if (!m.valid()) return std::nullopt;
    return copy_channel_header(m.view());
}

// The frame in the camera's current shared texture; none when there is no
// live texture or it is busy.
inline std::optional<BgraImage> read_shared_frame(uint32_t index) {
    const auto h = rgb32_header(index);
    if (!h || !header_carries_frames(*h, uint32_t(ChannelFormat::RGB32), index)) return std::nullopt;
    AdapterDevice dev = create_device_on_adapter(LUID{h->adapterLuidLow, h->adapterLuidHigh});
    if (!dev.device) return std::nullopt;
    auto opened = SharedTexture::open(dev.device.Get(), h->sharedHandle);
    if (!opened.texture) return std::nullopt;
    D3D11_TEXTURE2D_DESC d = opened.texture->desc();
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.MiscFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
    if (FAILED(dev.device->CreateTexture2D(&d, nullptr, &staging))) return std::nullopt;
    SharedTexture::Hold hold = opened.texture->hold(1);
    if (!hold) return std::nullopt;
    const HRESULT copied = opened.texture->copy_to(dev.context.Get(), staging.Get());
    hold.release(0);
    if (FAILED(copied)) return std::nullopt;
    D3D11_MAPPED_SUBRESOURCE m{};
    if (FAILED(dev.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &m))) return std::nullopt;
    BgraImage f(d.Width, d.Height);
    for (uint32_t y = 0; y < f.height; ++y)
        std::memcpy(f.row(y), static_cast<const uint8_t*>(m.pData) + size_t(y) * m.RowPitch, f.pitch());
    dev.context->Unmap(staging.Get(), 0);
    return f;
}

// The acceptance picture: portrait-exif6.jpg (stored 800 x 600, EXIF 6, so
// shown 600 x 800) on a 1080 x 1920 canvas turned 90 and moved down 100
// lies 1080 x 810 at y 655 between opaque black bars, its quadrants (red,
// green / blue, white as shown) turned a quarter. The points that differ,
// described; empty when all match (`tolerance` per channel for colours).
// subsampled: the frame went through 4:2:0 chroma (NV12), so bar row 654,
// which shares its chroma with the picture's first row 655, is probed one
// row up.
inline std::string portrait_mismatches(const BgraImage& f, int tolerance, bool subsampled = false) {
    if (f.width != 1080 || f.height != 1920) return "size " + std::to_string(f.width) + "x" + std::to_string(f.height);
    struct Probe {
        int x, y;
        Rgba want;
    } probes[] = {
        {540, 300, kBlack},  {540, subsampled ? 653 : 654, kBlack},
        {540, 1466, kBlack}, {540, 1800, kBlack},
        {270, 857, kBlue},   {810, 857, kRed},
        {270, 1262, kWhite}, {810, 1262, kGreen},
        {5, 660, kBlue},     {1074, 1460, kGreen},
    };
    std::string out;
    for (const Probe& p : probes) {
        const Rgba got = pixel_at(f.pixels.data(), f.pitch(), p.x, p.y);
        const bool black = p.want.r == 0 && p.want.g == 0 && p.want.b == 0;
        if (!close_to(got, p.want, black ? tolerance / 2 : tolerance))
            out += std::to_string(p.x) + "," + std::to_string(p.y) + ": " + describe(got) + " ";
    }
    return out;
}

// The cameras' settings back to their defaults (one camera, enabled).
inline void reset_camera_settings() {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_64KEY, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_32KEY, 0);
}

}  // namespace qz::test
