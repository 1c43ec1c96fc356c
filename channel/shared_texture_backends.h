#pragma once
// The two implementations behind SharedTexture; only shared_texture.cpp
// chooses between them. The stand-in exists only in the Wine test build.
#include "channel/shared_texture.h"

namespace qz::backend {

SharedTexture::Created d3d11_create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc);
SharedTexture::Opened d3d11_open(ID3D11Device* device, uint32_t handle);

SharedTexture::Created standin_create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc);
SharedTexture::Opened standin_open(ID3D11Device* device, uint32_t handle);
// Fault seam (tests): the next receiver to acquire texture `handle` finds
// its device removed, for good. False when the texture does not exist.
bool standin_remove_receiver_device(uint32_t handle);

}  // namespace qz::backend
