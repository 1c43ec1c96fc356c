#pragma once
// The camera server's ring for one session, as the plug-in uses it: the
// control block "<base>.Control" (its mapping and read-write view) and the
// three textures "<base>.Texture.<k>", opened on the device of OBS's
// frames. Owner of all of them. Opened on the session thread, then filled
// on OBS's graphics thread only.
#include "channel/shared_texture.h"
#include "channel/win32/win_handle.h"
#include "obs-plugin/native_mf/native_mf_control_block.h"
#include "obs-plugin/native_mf/native_mf_message.h"

#include <d3d11.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace qz_rivu::native_mf {

class NativeMfRing {
public:
    struct Opening;
    // The names of an accepted reply: the control block opened, mapped and
    // checked against the reply's token (stages 8, 9), then the textures
    // opened and checked against `spec` (stage 10).
    static Opening open(ID3D11Device* device, const NativeMfMessage& reply, const MediaFoundationSpec& spec);

    enum class Copy { Taken, Busy, Failed };
    // The frame into the first of up to three slots, from `round_robin` on,
    // that the server has handed back (key 0, not waited for): copied,
    // stamped with `timestamp_ns` and the next of `sequence`, handed over
    // with key 1. Busy when no slot was free; Failed (with `hr`) when the
    // copy or the release failed.
    Copy copy_frame(ID3D11DeviceContext* context, ID3D11Texture2D* frame, uint64_t timestamp_ns,
                    std::atomic<uint32_t>& round_robin, std::atomic<uint64_t>& sequence, HRESULT& hr) noexcept;

private:
    NativeMfRing() = default;
    NativeMfControlBlock* block() const noexcept { return view_.as<NativeMfControlBlock>(); }

    qz::UniqueHandle mapping_;
    qz::MappedView view_;
    std::array<std::unique_ptr<qz::SharedTexture>, kRingSlots> textures_;
};

struct NativeMfRing::Opening {
    std::unique_ptr<NativeMfRing> ring;  // null on failure
    NativeMfStage stage = NativeMfStage::OpeningControlBlock;
    HRESULT hr = S_OK;
};

}  // namespace qz_rivu::native_mf
