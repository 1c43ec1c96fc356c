#pragma once
// Direct3D helpers of the channel tests: a device, BGRA textures with a
// pixel pattern per frame serial, and a CPU read-back.
#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

namespace qz::test {

using Microsoft::WRL::ComPtr;

struct Device {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
};

inline Device make_device() {
    Device d;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                      D3D11_SDK_VERSION, &d.device, nullptr, &d.context);
    return d;
}

inline D3D11_TEXTURE2D_DESC bgra_desc(UINT w, UINT h, D3D11_USAGE usage = D3D11_USAGE_DEFAULT, UINT cpu = 0) {
    return CD3D11_TEXTURE2D_DESC(
        DXGI_FORMAT_B8G8R8A8_UNORM, w, h, 1, 1,
        usage == D3D11_USAGE_DEFAULT ? D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET : 0, usage, cpu);
}

inline uint32_t pattern(int64_t serial, UINT x, UINT y) {
    return static_cast<uint32_t>(serial) * 2654435761u ^ (x << 16 | y);
}

inline void fill(ID3D11DeviceContext* ctx, ID3D11Texture2D* tex, UINT w, UINT h, int64_t serial) {
    std::vector<uint32_t> px(size_t{w} * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) px[size_t{y} * w + x] = pattern(serial, x, y);
    ctx->UpdateSubresource(tex, 0, nullptr, px.data(), w * 4, 0);
}

// Reads a staging texture; true when every pixel has the pattern of `serial`.
inline bool staging_has(ID3D11DeviceContext* ctx, ID3D11Texture2D* staging, UINT w, UINT h, int64_t serial) {
    D3D11_MAPPED_SUBRESOURCE m{};
    if (FAILED(ctx->Map(staging, 0, D3D11_MAP_READ, 0, &m))) return false;
    bool ok = true;
    for (UINT y = 0; y < h && ok; ++y) {
        auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(m.pData) + size_t{y} * m.RowPitch);
        for (UINT x = 0; x < w && ok; ++x) ok = row[x] == pattern(serial, x, y);
    }
    ctx->Unmap(staging, 0);
    return ok;
}

}  // namespace qz::test
