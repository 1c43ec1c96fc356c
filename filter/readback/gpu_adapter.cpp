/*
 * Looks up a DXGI adapter by LUID and creates a D3D11 device and immediate context on it, falling
 * back to a shorter feature level list when the first one is refused.
 */
#include "filter/readback/gpu_adapter.h"

namespace qz::readback {

ComPtr<IDXGIAdapter1> find_adapter_by_luid(uint32_t low, int32_t high) {
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(factory.GetAddressOf()))))
        return nullptr;
    for (UINT i = 0;; ++i) {
        ComPtr<IDXGIAdapter1> adapter;
        // Running out of adapters is the normal end of the loop; an index that yields no adapter
        // or no description is skipped by the test below.
        if (factory->EnumAdapters1(i, adapter.GetAddressOf()) == DXGI_ERROR_NOT_FOUND) return nullptr;
        DXGI_ADAPTER_DESC1 desc{};
        if (adapter && SUCCEEDED(adapter->GetDesc1(&desc)) && desc.AdapterLuid.LowPart == low &&
            desc.AdapterLuid.HighPart == high)
            return adapter;
    }
}

HRESULT create_device_on(IDXGIAdapter1* adapter, ComPtr<ID3D11Device>& device, ComPtr<ID3D11DeviceContext>& context) {
    static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // GetAddressOf does not release what a ComPtr holds, so a device passed in would leak without
    // these resets.
    device.Reset();
    context.Reset();
    // D3D11 demands D3D_DRIVER_TYPE_UNKNOWN whenever an explicit adapter is given.
    HRESULT hr = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                   D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 2,
                                   D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, context.GetAddressOf());
    // The whole list is rejected for one unknown level, so the retry starts at levels + 1 with a
    // count of 1, which leaves 11_0.
    if (hr == E_INVALIDARG)  // runtimes without 11_1
        hr = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                               D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels + 1, 1,
                               D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, context.GetAddressOf());
    return hr;
}

}  // namespace qz::readback
