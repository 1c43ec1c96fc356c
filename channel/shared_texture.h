#pragma once
// The texture through which a producer hands frames to the receiver of one
// camera channel. Every producer and receiver uses only this interface; the
// build chooses what is behind it:
//   - Direct3D 11 (shared_texture_d3d11.cpp): a D3D11 texture with
//     D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX, published by the low 32 bits of
//     its legacy DXGI shared handle, opened with OpenSharedResource on a
//     device of the adapter whose LUID the channel header names.
//   - stand-in (shared_texture_standin.cpp, the Wine test build's
//     QZ_WINE_STANDINS): for runtimes without shared handles or keyed mutexes. The pixels live in a
//     named file mapping, the key rule is kept with a named mutex and a key
//     word, and the handle value names the mapping.
//
// Protocol (both backends): the texture starts released with key 0. The
// producer acquire(0)s, copy_from()s its frame and release(1)s; the
// receiver acquire(1)s, copy_to()s its own texture (a staging ring, a
// compute input) and release(0)s. acquire never waits; acquire_for waits
// a bounded time, for textures another component hands over by key (OBS's
// encoder textures). A holder that dies
// leaves the texture abandoned: every later acquire reports Abandoned and
// the producer makes a new texture. acquire and its release happen on one
// thread. One object is used by one thread at a time.
#include <d3d11.h>

#include <cstdint>
#include <memory>

namespace qz {

// The step of create() that failed (the file input names it in its error).
enum class SharedTextureStep : uint32_t { None = 0, CreateTexture, CreateLock, GetTexture, GetHandle };
// UTF-8 step names: "创建共享纹理", "创建共享锁", "获取共享纹理", "获取共享句柄".
const char* shared_texture_step_text(SharedTextureStep step) noexcept;

enum class SyncStatus : uint32_t {
    Acquired,   // the caller holds the texture
    Busy,       // held by the other side, or last released with the other key
    Abandoned,  // a holder died holding it: the texture is lost
    Failed,
};
struct SyncResult {
    SyncStatus status;
    HRESULT code;  // as AcquireSync answers: S_OK, WAIT_ABANDONED, WAIT_TIMEOUT or the error
};

class SharedTexture {
public:
    struct Created;
    struct Opened;

    // Producer: a new texture with `desc` (size, format, bind flags of the
    // producer's source) on `device`; misc flags are replaced by the
    // keyed-mutex sharing flag, usage is DEFAULT without CPU access.
    static Created create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc);
    // Receiver: the texture behind a channel header's sharedHandle, opened
    // on `device` (a device of the header's adapter).
    static Opened open(ID3D11Device* device, uint32_t handle);

    virtual ~SharedTexture() = default;
    SharedTexture(const SharedTexture&) = delete;
    SharedTexture& operator=(const SharedTexture&) = delete;

    // The value for the header's sharedHandle; never 0.
    uint32_t handle() const noexcept { return handle_; }
    // Size and format as created (receivers check them against the header).
    const D3D11_TEXTURE2D_DESC& desc() const noexcept { return desc_; }

    virtual SyncResult acquire(uint64_t key) noexcept = 0;  // 0 ms
    // Waits up to timeout_ms for the texture to be released with `key`;
    // Busy when that does not happen in time.
    virtual SyncResult acquire_for(uint64_t key, uint32_t timeout_ms) noexcept = 0;
    virtual HRESULT release(uint64_t key) noexcept = 0;
    // Producer, while holding key 0: the frame of `source` (same size and
    // format, on the creating device) becomes the texture's content.
    // A STAGING source with CPU read access may be read by Map instead of
    // a GPU copy; NV12 frames reach every backend intact only that way.
    virtual HRESULT copy_from(ID3D11DeviceContext* context, ID3D11Texture2D* source) noexcept = 0;
    // Producer, while holding this texture with key 0 and `source` with the
    // key it was handed over by: source's frame becomes this texture's
    // content, one copy. Both come from this build's backend with the same
    // size and format; on Direct3D 11 both live on the device of `context`.
    // E_INVALIDARG otherwise.
    virtual HRESULT copy_from(ID3D11DeviceContext* context, SharedTexture& source) noexcept = 0;
    // Receiver, while holding key 1: the texture's frame is copied into
    // `destination` (same size and format, on the opening device; any usage,
    // staging included). Like CopyResource, the copy may complete later on
    // the GPU. A STAGING destination with CPU write access (read too, to
    // read it back) may be filled by Map instead; NV12 frames reach every
    // backend intact only that way.
    virtual HRESULT copy_to(ID3D11DeviceContext* context, ID3D11Texture2D* destination) noexcept = 0;

    // The frame's own bytes, while the caller holds the texture, when the
    // backend keeps them in this process's memory (the stand-in): rows of
    // rowBytes back to back, NV12's chroma rows after its luma rows, the
    // layout of a relay frame. Producer and receiver then write and read
    // them directly, with no GPU work. Empty (data null) when the frame
    // lives on the GPU (Direct3D 11): copy_from and copy_to reach it.
    struct Memory {
        uint8_t* data = nullptr;
        uint32_t rowBytes = 0;
        uint32_t rows = 0;
        uint64_t bytes() const noexcept { return uint64_t{rowBytes} * rows; }
    };
    virtual Memory held_memory() noexcept = 0;
    // Whether held_memory gives the frame (known without holding it).
    virtual bool in_memory() const noexcept = 0;

protected:
    SharedTexture(uint32_t handle, const D3D11_TEXTURE2D_DESC& desc) noexcept : handle_(handle), desc_(desc) {}

private:
    uint32_t handle_;
    D3D11_TEXTURE2D_DESC desc_;
};

struct SharedTexture::Created {
    std::unique_ptr<SharedTexture> texture;  // null on failure
    SharedTextureStep failedStep = SharedTextureStep::None;
    HRESULT hr = S_OK;
};

struct SharedTexture::Opened {
    std::unique_ptr<SharedTexture> texture;  // null on failure
    HRESULT hr = S_OK;
};

}  // namespace qz
