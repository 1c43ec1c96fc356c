#pragma once
// The two implementations behind SharedTexture; only shared_texture.cpp
// chooses between them. The stand-in exists only in the Wine test build.
#include "channel/shared_texture.h"
#include "channel/win32/win_handle.h"

namespace qz::backend {

SharedTexture::Created d3d11_create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc);
SharedTexture::Opened d3d11_open(ID3D11Device* device, uint32_t handle);
SharedTexture::Created d3d11_create_named(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc,
                                          const std::wstring& name);
SharedTexture::Opened d3d11_open_named(ID3D11Device* device, const std::wstring& name);

SharedTexture::Created standin_create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc);
SharedTexture::Opened standin_open(ID3D11Device* device, uint32_t handle);
SharedTexture::Created standin_create_named(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc,
                                            const std::wstring& name);
SharedTexture::Opened standin_open_named(ID3D11Device* device, const std::wstring& name);
// Fault seam (tests): the next receiver to acquire texture `handle` finds
// its device removed, for good. False when the texture does not exist.
bool standin_remove_receiver_device(uint32_t handle);
// Fault seam (tests): while the returned event lives, every process's
// stand-in creates (Create) or producer frame copies (Copy) fail with
// E_OUTOFMEMORY, as on a device out of memory. Null when it cannot be made.
enum class StandinTextureFault : uint32_t { Create, Copy };
UniqueHandle standin_texture_fault(StandinTextureFault fault);
// The calling module's textures (its own static copy of this library) are
// left alone by the fault seam: a test harness whose textures stand for a
// peer's, not for the code under test.
void standin_texture_faults_spare_this_module();

}  // namespace qz::backend
