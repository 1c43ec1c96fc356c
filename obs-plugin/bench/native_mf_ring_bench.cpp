// The Media Foundation camera's copy of one 1080p RGB32 frame into the
// camera server's ring, per frame: the slot's acquire (key 0), the copy,
// the control block's stamps and the release (key 1), with the server's
// side handing every slot straight back. Beside it, one memcpy of the same
// frame. Wine build: the ring's named textures are the stand-in's.
#include "channel/win32/named_objects.h"
#include "obs-plugin/bench/bench_device.h"
#include "obs-plugin/bench/bench_timing.h"
#include "obs-plugin/native_mf/native_mf_ring.h"
#include "obs-plugin/test_camera_server/camera_server_reply.h"

#include <wrl/client.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using Microsoft::WRL::ComPtr;
namespace mf = qz_rivu::native_mf;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080, kFrames = 300;
constexpr uint64_t kToken = 0x5eed;

}  // namespace

int main() {
    const auto [device, context] = bench_device();
    if (!device) return 1;
    const CD3D11_TEXTURE2D_DESC desc = bench_frame_desc(DXGI_FORMAT_B8G8R8A8_UNORM, kWidth, kHeight);
    ComPtr<ID3D11Texture2D> frame;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &frame))) return 1;

    // The server's side: control block and ring.
    const mf::SessionGuid guid{0x0be4c4, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    qz::NamedObject control = qz::create_named_mapping(mf::control_block_name(guid), mf::kControlBlockBytes);
    qz::MappedView view =
        control ? qz::map_view(control.handle.get(), FILE_MAP_ALL_ACCESS, mf::kControlBlockBytes) : qz::MappedView();
    if (!view) return 1;
    const mf::NativeMfControlBlock head = camera_server::make_control_block(kToken);
    std::memcpy(view.get(), &head, sizeof head);
    std::array<std::unique_ptr<qz::SharedTexture>, mf::kRingSlots> server_ring;
    for (uint32_t k = 0; k < mf::kRingSlots; ++k) {
        server_ring[k] = qz::SharedTexture::create_named(device.Get(), desc, mf::ring_texture_name(guid, k)).texture;
        if (!server_ring[k]) return 1;
    }
    const mf::MediaFoundationSpec spec{kWidth, kHeight, 30, 1};
    const mf::NativeMfMessage reply = camera_server::make_reply(
        mf::make_hello(spec, GetCurrentProcessId(), 0, guid, 0, 0), GetCurrentProcessId(), kToken, guid);
    mf::NativeMfRing::Opening ring = mf::NativeMfRing::open(device.Get(), reply, spec);
    if (!ring.ring) {
        std::printf("the ring could not be opened: stage %u 0x%08lX\n", mf::stage_number(ring.stage),
                    static_cast<unsigned long>(ring.hr));
        return 1;
    }

    std::atomic<uint32_t> round_robin{0};
    std::atomic<uint64_t> sequence{0};
    std::vector<double> copy_ms;
    uint32_t taken = 0;
    for (uint32_t n = 0; n < kFrames + 10; ++n) {
        for (auto& slot : server_ring) slot->hold(1).release(0);  // the server took them
        HRESULT hr = S_OK;
        const double start = bench_now_ms();
        const auto copied = ring.ring->copy_frame(context.Get(), frame.Get(), n + 1, round_robin, sequence, hr);
        if (n >= 10) copy_ms.push_back(bench_now_ms() - start);
        taken += copied == mf::NativeMfRing::Copy::Taken;
    }
    const size_t bytes = size_t{kWidth} * kHeight * 4;
    const double memcpy_ms = bench_memcpy_ms(bytes, kFrames);
    std::printf("RGB32 1920x1080, %u frames, %u taken by the ring\n", kFrames + 10, taken);
    std::printf("  copy into the ring (acquire, copy, stamps, release): median %.3f ms per frame\n",
                bench_median(copy_ms));
    std::printf("  memcpy of the frame (%zu bytes):                      median %.3f ms per frame\n", bytes, memcpy_ms);
    return 0;
}
