#include "channel/win32/d3d_adapter.h"

#include <dxgi.h>

namespace qz {

using Microsoft::WRL::ComPtr;

std::optional<LUID> device_adapter_luid(ID3D11Device* device) noexcept {
    if (!device) return std::nullopt;
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIAdapter> adapter;
    DXGI_ADAPTER_DESC desc{};
    if (FAILED(device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(dxgi.GetAddressOf()))) ||
        FAILED(dxgi->GetAdapter(&adapter)) || FAILED(adapter->GetDesc(&desc)))
        return std::nullopt;
    return desc.AdapterLuid;
}

AdapterDevice create_device_on_adapter(LUID luid, UINT flags) noexcept {
    AdapterDevice out;
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(out.hr = CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(factory.GetAddressOf()))))
        return out;
    ComPtr<IDXGIAdapter1> adapter;
    for (UINT i = 0; factory->EnumAdapters1(i, adapter.ReleaseAndGetAddressOf()) != DXGI_ERROR_NOT_FOUND; ++i) {
        DXGI_ADAPTER_DESC1 desc{};
        if (FAILED(adapter->GetDesc1(&desc))) continue;
        if (desc.AdapterLuid.LowPart == luid.LowPart && desc.AdapterLuid.HighPart == luid.HighPart) {
            out.adapterFound = true;
            break;
        }
    }
    if (!out.adapterFound) {
        out.hr = DXGI_ERROR_NOT_FOUND;
        return out;
    }
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    out.hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, flags, levels, 2, D3D11_SDK_VERSION,
                               &out.device, nullptr, &out.context);
    if (out.hr == E_INVALIDARG)  // runtimes that do not know 11_1
        out.hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, flags, levels + 1, 1,
                                   D3D11_SDK_VERSION, &out.device, nullptr, &out.context);
    return out;
}

}  // namespace qz
