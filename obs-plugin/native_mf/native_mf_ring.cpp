/*
 * Attaches to the shared memory and textures that the server names in its reply, then passes
 * frames to it through them. open builds the ring step by step and gives it out only when every
 * check has passed, so copy_frame uses the mapped block and the textures without testing them
 * again. The key of each texture decides whose turn it is: 0 lets this side write, 1 hands the
 * slot to the server.
 */
#include "obs-plugin/native_mf/native_mf_ring.h"

#include "channel/win32/named_objects.h"

#include <cstring>

namespace qz_rivu::native_mf {
namespace {

bool ring_texture_fits(const D3D11_TEXTURE2D_DESC& d, const MediaFoundationSpec& spec) {
    return d.Width == spec.width && d.Height == spec.height && d.Format == DXGI_FORMAT_B8G8R8A8_UNORM &&
           d.MipLevels == 1 && d.ArraySize == 1 && d.SampleDesc.Count == 1;
}

}  // namespace

NativeMfRing::Opening NativeMfRing::open(ID3D11Device* device, const NativeMfMessage& reply,
                                         const MediaFoundationSpec& spec) {
    Opening out;
    std::unique_ptr<NativeMfRing> ring(new NativeMfRing);
    const std::optional<std::wstring> control = message_name(reply.controlName);
    qz::NamedObject mapping = qz::open_named_mapping(control.value_or(L""), FILE_MAP_ALL_ACCESS);
    // A name field without a NUL ends here as ERROR_INVALID_NAME, whatever the open returned. The
    // stage is still the initial OpeningControlBlock.
    if (!control || !mapping) {
        out.hr = HRESULT_FROM_WIN32(control ? mapping.error : ERROR_INVALID_NAME);
        return out;
    }
    ring->mapping_ = std::move(mapping.handle);

    out.stage = NativeMfStage::CheckingControlBlock;
    ring->view_ = qz::map_view(ring->mapping_.get(), FILE_MAP_ALL_ACCESS, kControlBlockBytes);
    NativeMfControlBlock head;
    // Checked on a local copy, as the block itself is shared with another process.
    if (ring->view_) std::memcpy(&head, ring->view_.get(), sizeof head);
    if (!ring->view_ || !check_control_block(head, reply.sessionToken)) {
        out.hr = result::kNotVerified;
        return out;
    }

    out.stage = NativeMfStage::OpeningTextures;
    for (uint32_t k = 0; k < kRingSlots; ++k) {
        const std::optional<std::wstring> name = message_name(reply.textureNames[k]);
        qz::SharedTexture::Opened opened = qz::SharedTexture::open_named(device, name.value_or(L""));
        if (!opened.texture) {
            // Returning here destroys `ring`, and with it the mapping, the view and the textures
            // opened so far.
            out.hr = opened.hr;
            return out;
        }
        if (!ring_texture_fits(opened.texture->desc(), spec)) {
            out.hr = result::kInvalid;
            return out;
        }
        ring->textures_[k] = std::move(opened.texture);
    }
    out.ring = std::move(ring);
    return out;
}

NativeMfRing::Copy NativeMfRing::copy_frame(ID3D11DeviceContext* context, ID3D11Texture2D* frame, uint64_t timestamp_ns,
                                            std::atomic<uint32_t>& round_robin, std::atomic<uint64_t>& sequence,
                                            HRESULT& hr) noexcept {
    for (uint32_t tries = 0; tries < kRingSlots; ++tries) {
        // With `round_robin` at 4 the tries go to slots 1, 2 and 0.
        const uint32_t k = round_robin.fetch_add(1) % kRingSlots;
        qz::SharedTexture& texture = *textures_[k];
        qz::SharedTexture::Hold hold = texture.hold(0);
        if (!hold) continue;
        if (FAILED(hr = texture.copy_from(context, frame))) return Copy::Failed;  // handed back with key 0
        // Stamped while the slot is still held, so the stamp is in place before key 1 lets the
        // server in. fetch_add returns the old value: a counter at 0 numbers its first frame 1.
        stamp_slot(*block(), k, timestamp_ns, sequence.fetch_add(1) + 1);
        return FAILED(hr = hold.release(1)) ? Copy::Failed : Copy::Taken;
    }
    return Copy::Busy;
}

}  // namespace qz_rivu::native_mf
