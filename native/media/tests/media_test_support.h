#pragma once
// Helpers of the media session tests: the camera's header as a receiver
// sees it, and the frame in its shared texture, read the way the camera
// filter reads it (open by handle on the header's adapter, key 1, copy,
// key 0).
#include "native/channel/channel_header_mapping.h"
#include "native/channel/channel_header_reader.h"
#include "native/channel/d3d_adapter.h"
#include "native/channel/instance_settings.h"
#include "native/channel/shared_texture.h"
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

struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;  // rows packed
    size_t pitch() const { return size_t(width) * 4; }
};

// The frame in the camera's current shared texture; none when there is no
// live texture or it is busy.
inline std::optional<Frame> read_shared_frame(uint32_t index) {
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
    if (opened.texture->acquire(1).status != SyncStatus::Acquired) return std::nullopt;
    const HRESULT copied = opened.texture->copy_to(dev.context.Get(), staging.Get());
    opened.texture->release(0);
    if (FAILED(copied)) return std::nullopt;
    D3D11_MAPPED_SUBRESOURCE m{};
    if (FAILED(dev.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &m))) return std::nullopt;
    Frame f;
    f.width = d.Width;
    f.height = d.Height;
    f.bgra.resize(f.pitch() * f.height);
    for (uint32_t y = 0; y < f.height; ++y)
        std::memcpy(f.bgra.data() + y * f.pitch(), static_cast<const uint8_t*>(m.pData) + size_t(y) * m.RowPitch,
                    f.pitch());
    dev.context->Unmap(staging.Get(), 0);
    return f;
}

// The cameras' settings back to their defaults (one camera, enabled).
inline void reset_camera_settings() {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_64KEY, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_32KEY, 0);
}

}  // namespace qz::test
