#pragma once
// The receiver's D3D11 device on the producer's adapter (found by the LUID
// the channel header names).
#include <d3d11.h>
#include <dxgi.h>
#include <wrl/client.h>

#include <cstdint>

namespace qz::readback {

using Microsoft::WRL::ComPtr;

// find_adapter_by_luid: the first DXGI adapter whose LUID matches, or null.
ComPtr<IDXGIAdapter1> find_adapter_by_luid(uint32_t low, int32_t high);

// D3D11CreateDevice on `adapter`: single-threaded, BGRA support, feature
// level 11_1 or 11_0.
HRESULT create_device_on(IDXGIAdapter1* adapter, ComPtr<ID3D11Device>& device, ComPtr<ID3D11DeviceContext>& context);

}  // namespace qz::readback
