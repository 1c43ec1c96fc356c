#pragma once
// Adapters by LUID: a producer writes its device's adapter LUID into the
// channel header; a receiver opens the shared texture on a device of the
// adapter with that LUID.
#include <d3d11.h>
#include <wrl/client.h>

#include <optional>

namespace qz {

std::optional<LUID> device_adapter_luid(ID3D11Device* device) noexcept;

struct AdapterDevice {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    HRESULT hr = S_OK;
    bool adapterFound = false;
};

// D3D11CreateDevice on the DXGI adapter with `luid` (driver type unknown,
// `flags`, feature levels 11_1 then 11_0).
AdapterDevice create_device_on_adapter(LUID luid, UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT) noexcept;

}  // namespace qz
