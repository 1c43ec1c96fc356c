#pragma once
// The device half of the RGB-to-NV12 pass, behind one interface; only
// nv12_pass_backend.cpp chooses what is behind it:
//   - Direct3D 11 compute (nv12_pass_d3d11.cpp): a cs_5_0 shader writes a
//     R32_UINT texture whose bytes are the NV12 planes, read back through
//     three staging textures.
//   - stand-in (nv12_pass_standin.cpp, the Wine test build's
//     QZ_WINE_STANDINS): for runtimes that cannot run the shader. Its
//     stages are BGRA staging textures filled from the shared texture; the
//     same arithmetic runs on the CPU when a stage is read, outside the
//     producer's key, straight into the relay slot.
// Used by RgbToNv12Pass on the pump thread only.
#include "filter/readback/staging_ring.h"
#include "channel/shared_texture.h"

#include <d3d11.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz::readback {

// The RGB32 header's colour description at a dispatch.
struct PassColour {
    uint32_t transfer = 1;
    uint32_t range = 1;  // 2: limited
    uint32_t alpha = 0;  // 1: straight
};

class Nv12PassBackend {
public:
    virtual ~Nv12PassBackend() = default;

    // "GPU" or "CPU", for the log.
    virtual const wchar_t* engine() const noexcept = 0;

    struct Created {
        HRESULT hr = S_OK;
        std::string compilerText;  // the shader compiler's errors, if any
    };
    // Every resource for width x height (even, non-zero) on `device`.
    // Never called while the producer's key is held.
    virtual Created create(ID3D11Device* device, ID3D11DeviceContext* context, uint32_t width, uint32_t height) = 0;
    // While the key is held: the shared texture's frame converted into stage k.
    virtual bool dispatch(int stage, SharedTexture& shared, const PassColour& colour) = 0;
    // A backend that converts on the CPU takes the frame from a staging copy
    // of the same frame, when the intake made one, after the release: the
    // key is then held for one copy only.
    virtual bool prefers_staged_copy() const noexcept { return false; }
    virtual bool dispatch_staged(int /*stage*/, ID3D11Texture2D* /*copy*/, const PassColour&) { return false; }
    // After the release: the completion query of stage k's dispatch.
    virtual void end_query(int stage) = 0;
    virtual QueryStatus query(int stage) = 0;
    virtual void flush() = 0;
    // Stage k as a tightly packed NV12 frame (width * height * 3 / 2 bytes):
    // S_OK, DXGI_ERROR_WAS_STILL_DRAWING, or the failed map's result.
    virtual HRESULT read(int stage, uint8_t* dst) = 0;
    virtual void release() noexcept = 0;
};

// The build's backend (the stand-in where QZ_WINE_STANDINS selects it).
std::unique_ptr<Nv12PassBackend> make_nv12_pass_backend();
// The Direct3D 11 compute backend, compiled into every build.
std::unique_ptr<Nv12PassBackend> make_d3d11_nv12_pass();

}  // namespace qz::readback
