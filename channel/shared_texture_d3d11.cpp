// SharedTexture on Direct3D 11: a keyed-mutex texture shared by its legacy
// DXGI handle, or by the name of an NT handle (named textures).
#include "channel/shared_texture_backends.h"

#include <d3d11_1.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

namespace qz::backend {
namespace {

using Microsoft::WRL::ComPtr;

class D3D11SharedTexture final : public SharedTexture {
public:
    // named: the NT handle that keeps a named texture's name (none otherwise).
    D3D11SharedTexture(uint32_t handle, const D3D11_TEXTURE2D_DESC& desc, ComPtr<ID3D11Texture2D> texture,
                       ComPtr<IDXGIKeyedMutex> mutex, UniqueHandle named = {}) noexcept
        : SharedTexture(handle, desc),
          texture_(std::move(texture)),
          mutex_(std::move(mutex)),
          named_(std::move(named)) {}

    SyncResult acquire_for(uint64_t key, uint32_t timeout_ms) noexcept override {
        const HRESULT hr = mutex_->AcquireSync(key, timeout_ms);
        if (hr == S_OK) return {SyncStatus::Acquired, hr};
        if (hr == static_cast<HRESULT>(WAIT_ABANDONED)) return {SyncStatus::Abandoned, hr};
        if (hr == static_cast<HRESULT>(WAIT_TIMEOUT)) return {SyncStatus::Busy, hr};
        return {SyncStatus::Failed, hr};
    }

    HRESULT release(uint64_t key) noexcept override { return mutex_->ReleaseSync(key); }

    HRESULT copy_from(ID3D11DeviceContext* context, ID3D11Texture2D* source) noexcept override {
        if (!context || !source) return E_POINTER;
        context->CopyResource(texture_.Get(), source);
        return S_OK;
    }

    HRESULT copy_from(ID3D11DeviceContext* context, SharedTexture& source) noexcept override {
        auto* other = dynamic_cast<D3D11SharedTexture*>(&source);
        if (!context || !other) return E_POINTER;
        const D3D11_TEXTURE2D_DESC& a = desc();
        const D3D11_TEXTURE2D_DESC& b = other->desc();
        if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format) return E_INVALIDARG;
        // A copy between devices would be dropped by the runtime without a word.
        ComPtr<ID3D11Device> here, there, ctx;
        texture_->GetDevice(&here);
        other->texture_->GetDevice(&there);
        context->GetDevice(&ctx);
        if (here != there || here != ctx) return E_INVALIDARG;
        context->CopyResource(texture_.Get(), other->texture_.Get());
        return S_OK;
    }

    HRESULT copy_to(ID3D11DeviceContext* context, ID3D11Texture2D* destination) noexcept override {
        if (!context || !destination) return E_POINTER;
        context->CopyResource(destination, texture_.Get());
        return S_OK;
    }

    Memory held_memory() noexcept override { return {}; }  // the frame lives on the GPU
    bool in_memory() const noexcept override { return false; }

private:
    ComPtr<ID3D11Texture2D> texture_;
    ComPtr<IDXGIKeyedMutex> mutex_;
    UniqueHandle named_;
};

// The texture and its keyed mutex of both creators; `misc` adds to the
// keyed-mutex sharing flag.
struct NewTexture {
    D3D11_TEXTURE2D_DESC desc{};
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<IDXGIKeyedMutex> mutex;
};

bool make_texture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& source_desc, UINT misc, NewTexture& t,
                  SharedTexture::Created& out) {
    out.failedStep = SharedTextureStep::CreateTexture;
    if (!device) {
        out.hr = E_POINTER;
        return false;
    }
    t.desc = source_desc;
    t.desc.Usage = D3D11_USAGE_DEFAULT;
    t.desc.CPUAccessFlags = 0;
    t.desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX | misc;
    if (FAILED(out.hr = device->CreateTexture2D(&t.desc, nullptr, &t.texture))) return false;
    out.failedStep = SharedTextureStep::CreateLock;
    if (FAILED(out.hr = t.texture.As(&t.mutex))) return false;
    out.failedStep = SharedTextureStep::None;
    return true;
}

}  // namespace

SharedTexture::Created d3d11_create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& source_desc) {
    SharedTexture::Created out;
    NewTexture t;
    if (!make_texture(device, source_desc, 0, t, out)) return out;
    ComPtr<IDXGIResource> resource;
    if (FAILED(out.hr = t.texture.As(&resource))) {
        out.failedStep = SharedTextureStep::GetTexture;
        return out;
    }
    HANDLE shared = nullptr;
    if (FAILED(out.hr = resource->GetSharedHandle(&shared)) || !shared) {
        // A legacy handle is not a process handle: it is never closed.
        if (SUCCEEDED(out.hr)) out.hr = E_FAIL;
        out.failedStep = SharedTextureStep::GetHandle;
        return out;
    }
    const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(shared));
    out.texture = std::make_unique<D3D11SharedTexture>(value, t.desc, std::move(t.texture), std::move(t.mutex));
    return out;
}

SharedTexture::Created d3d11_create_named(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& source_desc,
                                          const std::wstring& name) {
    SharedTexture::Created out;
    NewTexture t;
    if (!make_texture(device, source_desc, D3D11_RESOURCE_MISC_SHARED_NTHANDLE, t, out)) return out;
    ComPtr<IDXGIResource1> resource;
    if (FAILED(out.hr = t.texture.As(&resource))) {
        out.failedStep = SharedTextureStep::GetTexture;
        return out;
    }
    UniqueHandle named;
    if (FAILED(out.hr = resource->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE,
                                                     name.c_str(), named.put()))) {
        out.failedStep = SharedTextureStep::GetHandle;
        return out;
    }
    out.texture =
        std::make_unique<D3D11SharedTexture>(0, t.desc, std::move(t.texture), std::move(t.mutex), std::move(named));
    return out;
}

SharedTexture::Opened d3d11_open_named(ID3D11Device* device, const std::wstring& name) {
    SharedTexture::Opened out;
    if (!device) {
        out.hr = E_POINTER;
        return out;
    }
    ComPtr<ID3D11Device1> device1;
    if (FAILED(out.hr = device->QueryInterface(IID_PPV_ARGS(&device1)))) return out;
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(out.hr = device1->OpenSharedResourceByName(
                   name.c_str(), DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE, IID_PPV_ARGS(&texture))))
        return out;
    ComPtr<IDXGIKeyedMutex> mutex;
    if (FAILED(out.hr = texture.As(&mutex))) return out;
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    out.texture = std::make_unique<D3D11SharedTexture>(0, desc, std::move(texture), std::move(mutex));
    return out;
}

SharedTexture::Opened d3d11_open(ID3D11Device* device, uint32_t handle) {
    SharedTexture::Opened out;
    if (!device || handle == 0) {
        out.hr = device ? E_INVALIDARG : E_POINTER;
        return out;
    }
    // Legacy shared handles are 32-bit values, sign-extended in 64-bit processes.
    HANDLE shared = reinterpret_cast<HANDLE>(static_cast<intptr_t>(static_cast<int32_t>(handle)));
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(out.hr = device->OpenSharedResource(shared, __uuidof(ID3D11Texture2D),
                                                   reinterpret_cast<void**>(texture.GetAddressOf()))))
        return out;
    ComPtr<IDXGIKeyedMutex> mutex;
    if (FAILED(out.hr = texture.As(&mutex))) return out;
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    out.texture = std::make_unique<D3D11SharedTexture>(handle, desc, std::move(texture), std::move(mutex));
    return out;
}

}  // namespace qz::backend
