#pragma once
// A producer's end of one camera channel: its header mapping and the
// shared texture behind it, with the file input's publishing rules (the
// plug-in composes the same pieces with its own rules). One thread uses a
// producer: the one that publishes.
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_writer.h"
#include "channel/shared_texture.h"

#include <d3d11.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace qz {

enum class PublishResult : uint32_t {
    NotPublished,  // the channel is stopped, closed or taken over: nothing written
    Published,
    Busy,       // the receiver holds the texture; mutexMisses + 1
    Recreated,  // the receiver died holding it; a new texture, no frame this time
    Failed,     // see PublishOutcome::failedStep
};

struct PublishOutcome {
    PublishResult result = PublishResult::NotPublished;
    const char* failedStep = nullptr;  // UTF-8 step name on Failed
    HRESULT hr = S_OK;
};

class ChannelProducer {
public:
    // Creates (or opens) the header mapping and initialises it for `init`.
    // Null when the mapping cannot be created or mapped (error in *error).
    static std::unique_ptr<ChannelProducer> create(const ChannelHeaderInit& init, DWORD* error = nullptr);
    // Releases without close: an owned header that is not Closed goes Idle
    // and loses its texture handle.
    ~ChannelProducer();
    ChannelProducer(const ChannelProducer&) = delete;
    ChannelProducer& operator=(const ChannelProducer&) = delete;

    // The producer's device: its adapter LUID goes into the header, then
    // the epoch (file input: at canvas creation).
    void attach_device(ID3D11Device* device);

    // The publish algorithm: heartbeat first, texture if needed, then key 0
    // without waiting, copy, timestamp, serial + 1, release with key 1.
    PublishOutcome publish(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* source);
    // The same, with shared textures made like `shared_desc` rather than
    // like the source (a canvas the CPU writes is published through a
    // texture of the GPU canvas's description).
    PublishOutcome publish(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* source,
                           const D3D11_TEXTURE2D_DESC& shared_desc);
    // The same for a frame the CPU writes: write(rows, pitch) puts its rows
    // (the texture's layout: NV12's chroma rows after the luma rows) at
    // `pitch` bytes apart, straight into the shared texture when its backend
    // keeps the frame in memory (no GPU work per frame), otherwise into
    // `staging` (CPU-writable, the shared texture's size and format), mapped
    // for it and then copied in. Shared textures are made like `staging`.
    using FrameWriter = std::function<void(uint8_t* rows, uint32_t pitch)>;
    PublishOutcome publish_written(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* staging,
                                   const FrameWriter& write);

    // Writes the header again for `init` (the file input, when its canvas
    // is created): Idle, no texture. False, and nothing written, when the
    // header was closed or another producer has taken it.
    bool reinitialize(const ChannelHeaderInit& init);

    bool idle();
    // Plug-in's stop without close.
    bool stop();
    // close_channel_header for this process.
    bool close();

    bool has_texture() const noexcept { return texture_ != nullptr; }
    ChannelHeader* header() const noexcept { return mapping_.header(); }
    int64_t qpc_frequency() const noexcept { return frequency_; }

private:
    ChannelProducer() = default;
    static int64_t now_qpc() noexcept;
    // A new shared texture like `desc`: Idle, old texture released, new one
    // created; handle, generation + 1, serial 0, Live. Only publish calls
    // it, after its ownership check.
    PublishOutcome create_shared_texture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc);
    // The publish algorithm around `fill`, which makes the held texture's
    // content (copy_from, or a write into its memory).
    PublishOutcome publish_with(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& shared_desc,
                                const std::function<HRESULT(SharedTexture&)>& fill);

    ChannelHeaderMapping mapping_;
    std::unique_ptr<SharedTexture> texture_;
    uint32_t pid_ = 0;
    int64_t frequency_ = 1;
};

}  // namespace qz
