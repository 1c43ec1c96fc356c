#pragma once
// An intake's device on the producer's adapter, kept across texture
// generations: creating one is the slow part of an open (hundreds of ms on
// a software adapter), and a new texture often follows a failed open at
// once. Single-threaded with BGRA support. Used only by the pump thread.
// Beside it the GPU steps every intake takes alike.
#include "filter/readback/intake_header.h"
#include "filter/readback/open_backoff.h"
#include "filter/readback/staging_ring.h"
#include "channel/shared_texture.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <array>
#include <string>

namespace qz::readback {

class IntakeDevice {
public:
    enum class Status { Ready, AdapterNotFound, CreateFailed };
    struct Outcome {
        Status status = Status::Ready;
        HRESULT hr = S_OK;
    };
    // The device of the adapter with `luid`, created unless held already.
    Outcome ensure(LUID luid);
    void reset() noexcept;

    ID3D11Device* device() const noexcept { return device_.Get(); }
    ID3D11DeviceContext* context() const noexcept { return context_.Get(); }
    explicit operator bool() const noexcept { return device_ != nullptr; }
    // Devices created so far (a reset does not count back).
    uint32_t devices_created() const noexcept { return created_; }

private:
    Microsoft::WRL::ComPtr<ID3D11Device> device_;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context_;
    LUID luid_{};
    uint32_t created_ = 0;
};

// A staging texture and the query that tells when the copy into it is done.
struct StageGpu {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    Microsoft::WRL::ComPtr<ID3D11Query> query;
};
// Three stages like `like` (one mip, staging, CPU read and write: the
// shared texture may fill a stage on the CPU rather than by a GPU copy).
// False, with every stage released, when one cannot be created.
bool create_staging_stages(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& like,
                           std::array<StageGpu, kStageCount>& stages);

// A completion query polled without flushing.
QueryStatus query_status(ID3D11DeviceContext* context, ID3D11Query* query) noexcept;
// The producer's texture is lost (abandoned key, removed or reset device):
// reopen it.
bool sync_lost(const SyncResult& r) noexcept;

// open_shared_texture's common part: a texture open for the header's
// generation is kept; otherwise `releaseTexture` drops it and, unless the
// back-off says wait, `open(header copy, failure)` tries. A failure
// releases the device too (it may be what failed: removed or reset) and is
// logged once per streak.
template <class ReleaseTexture, class ReleaseGpu, class Open>
bool open_for_generation(const IntakeHeader& header, OpenBackoff& backoff, bool textureHeld, int64_t& openedGeneration,
                         ReleaseTexture&& releaseTexture, ReleaseGpu&& releaseGpu, Open&& open, const LogSink& log) {
    if (!header.live()) return false;
    const int64_t generation = header.generation();
    if (textureHeld && generation == openedGeneration) return true;
    const ChannelHeader h = header.copy();
    const TextureIdentity id{generation, h.sharedHandle};
    releaseTexture();
    // Live without a texture: the camera follows a read-back group. Nothing
    // to open and no failure; the device stays for the texture to come.
    if (h.sharedHandle == 0) return false;
    if (!backoff.may_try(GetTickCount64(), id)) return false;
    std::wstring failure;
    if (!open(h, failure)) {
        releaseGpu();
        // One line per failure streak; retries come later and later.
        if (backoff.failed(GetTickCount64(), id) && log) log(failure);
        return false;
    }
    backoff.succeeded();
    openedGeneration = generation;
    return true;
}

}  // namespace qz::readback
