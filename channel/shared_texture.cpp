#include "channel/shared_texture.h"

#include "channel/shared_texture_backends.h"

namespace qz {

const char* shared_texture_step_text(SharedTextureStep step) noexcept {
    switch (step) {
        case SharedTextureStep::CreateTexture: return "创建共享纹理";
        case SharedTextureStep::CreateLock: return "创建共享锁";
        case SharedTextureStep::GetTexture: return "获取共享纹理";
        case SharedTextureStep::GetHandle: return "获取共享句柄";
        case SharedTextureStep::None: break;
    }
    return "";
}

#if defined(QZ_WINE_STANDINS)
SharedTexture::Created SharedTexture::create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc) {
    return backend::standin_create(device, desc);
}
SharedTexture::Opened SharedTexture::open(ID3D11Device* device, uint32_t handle) {
    return backend::standin_open(device, handle);
}
SharedTexture::Created SharedTexture::create_named(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc,
                                                   const std::wstring& name) {
    return backend::standin_create_named(device, desc, name);
}
SharedTexture::Opened SharedTexture::open_named(ID3D11Device* device, const std::wstring& name) {
    return backend::standin_open_named(device, name);
}
#else
SharedTexture::Created SharedTexture::create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc) {
    return backend::d3d11_create(device, desc);
}
SharedTexture::Opened SharedTexture::open(ID3D11Device* device, uint32_t handle) {
    return backend::d3d11_open(device, handle);
}
SharedTexture::Created SharedTexture::create_named(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc,
                                                   const std::wstring& name) {
    return backend::d3d11_create_named(device, desc, name);
}
SharedTexture::Opened SharedTexture::open_named(ID3D11Device* device, const std::wstring& name) {
    return backend::d3d11_open_named(device, name);
}
#endif

}  // namespace qz
