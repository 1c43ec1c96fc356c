#pragma once
// The Direct3D 11 device the plug-in's benchmarks draw and copy on, and the
// description of their frame textures.
#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstdio>

struct BenchDevice {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
};

// A hardware device and its immediate context; empty, after saying so on
// standard output, where there is none.
inline BenchDevice bench_device() {
    BenchDevice d;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                 &d.device, nullptr, &d.context))) {
        std::printf("no Direct3D 11 device\n");
        return {};
    }
    return d;
}

// A `format` frame of `width` x `height` that is drawn into and sampled.
inline CD3D11_TEXTURE2D_DESC bench_frame_desc(DXGI_FORMAT format, uint32_t width, uint32_t height) {
    return CD3D11_TEXTURE2D_DESC(format, width, height, 1, 1, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
}
