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
// producer holds it with key 0, copy_from()s its frame and releases it with
// key 1; the receiver holds it with key 1, copy_to()s its own texture (a
// staging ring, a compute input) and releases it with key 0. hold never
// waits; hold_for waits a bounded time, for textures another component
// hands over by key (OBS's encoder textures). A holder that dies leaves the
// texture abandoned: every later hold reports Abandoned and the producer
// makes a new texture. Only a Hold gives the key back, on the thread that
// took it. One object is used by one thread at a time.
//
// Named textures are for a peer outside the channels that names its
// textures itself (the Media Foundation camera server's ring): Direct3D 11
// names the NT handle of a D3D11_RESOURCE_MISC_SHARED_NTHANDLE texture and
// the other side opens it with OpenSharedResourceByName; the stand-in names
// its mapping so, its mutex "<name>.Lock". Either side may write or read
// it; the key rule is the same.
#include <d3d11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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
    class Hold;

    // Producer: a new texture with `desc` (size, format, bind flags of the
    // producer's source) on `device`; misc flags are replaced by the
    // keyed-mutex sharing flag, usage is DEFAULT without CPU access.
    static Created create(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc);
    // Receiver: the texture behind a channel header's sharedHandle, opened
    // on `device` (a device of the header's adapter).
    static Opened open(ID3D11Device* device, uint32_t handle);
    // A new texture as create() makes it, under `name` (which must be free);
    // the name lives as long as the returned object.
    static Created create_named(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, const std::wstring& name);
    // The texture of that name on `device`, with read and write access.
    static Opened open_named(ID3D11Device* device, const std::wstring& name);

    virtual ~SharedTexture() = default;
    SharedTexture(const SharedTexture&) = delete;
    SharedTexture& operator=(const SharedTexture&) = delete;

    // The value for the header's sharedHandle; never 0, except for a named
    // texture, which has none.
    uint32_t handle() const noexcept { return handle_; }
    // Size and format as created (receivers check them against the header).
    const D3D11_TEXTURE2D_DESC& desc() const noexcept { return desc_; }

    // The texture, when it was last released with `key`, without waiting.
    [[nodiscard]] Hold hold(uint64_t key) noexcept;
    // Waits up to timeout_ms for the texture to be released with `key`;
    // Busy when that does not happen in time.
    [[nodiscard]] Hold hold_for(uint64_t key, uint32_t timeout_ms) noexcept;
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
    // The backend's keyed mutex, taken and given back only by a Hold.
    virtual SyncResult acquire_for(uint64_t key, uint32_t timeout_ms) noexcept = 0;
    virtual HRESULT release(uint64_t key) noexcept = 0;

    uint32_t handle_;
    D3D11_TEXTURE2D_DESC desc_;
};

// One hold of a shared texture's key. It ends with release(next_key),
// which hands the frame on, or, when that never comes (an early return, an
// exception), with its destructor, which gives the texture back with the
// key it was taken with: the other side sees no new frame. The texture
// outlives its hold.
class [[nodiscard]] SharedTexture::Hold {
public:
    Hold() = default;
    ~Hold() { end(key_); }
    Hold(Hold&& other) noexcept
        : texture_(std::exchange(other.texture_, nullptr)), key_(other.key_), result_(other.result_) {}
    Hold& operator=(Hold&& other) noexcept {
        if (this != &other) {
            end(key_);
            texture_ = std::exchange(other.texture_, nullptr);
            key_ = other.key_;
            result_ = other.result_;
        }
        return *this;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Whether the key was taken (result().status == Acquired) and not yet
    // given back.
    explicit operator bool() const noexcept { return texture_ != nullptr; }
    // How the take went; Abandoned and Failed mean the texture is lost.
    const SyncResult& result() const noexcept { return result_; }
    // Gives the texture back with next_key: the release's result. A hold
    // that ended already releases nothing and answers S_FALSE.
    HRESULT release(uint64_t next_key) noexcept { return end(next_key); }

private:
    friend class SharedTexture;
    Hold(SharedTexture& texture, uint64_t key, SyncResult result) noexcept
        : texture_(result.status == SyncStatus::Acquired ? &texture : nullptr), key_(key), result_(result) {}
    HRESULT end(uint64_t key) noexcept {
        SharedTexture* t = std::exchange(texture_, nullptr);
        return t ? t->release(key) : S_FALSE;
    }

    SharedTexture* texture_ = nullptr;  // while held
    uint64_t key_ = 0;                  // the key it was taken with
    SyncResult result_{SyncStatus::Failed, E_FAIL};
};

inline SharedTexture::Hold SharedTexture::hold(uint64_t key) noexcept { return hold_for(key, 0); }

inline SharedTexture::Hold SharedTexture::hold_for(uint64_t key, uint32_t timeout_ms) noexcept {
    return Hold(*this, key, acquire_for(key, timeout_ms));
}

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
