// The NV12 encoder callback's cost per 1080p frame, with OBS's texture
// already opened (cached) and one camera receiving: the bounded acquire,
// the copy into the camera's shared texture, the header stamps and the
// releases. Beside it, one memcpy of the same frame: the floor a CPU copy
// of the pixels would cost. Runs against the stand-in OBS (Wine build).
#include "channel/channel_header.h"
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/shared_texture.h"
#include "obs-plugin/bench/bench_device.h"
#include "obs-plugin/bench/bench_timing.h"
#include "obs-plugin/nv12/nv12_encoder.h"
#include "obs-plugin/obs_api/obs_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080, kFrames = 300;

}  // namespace

int main() {
    const auto device = bench_device().device;
    if (!device) return 1;
    // OBS's side: one shared NV12 frame, released with key 0.
    const CD3D11_TEXTURE2D_DESC d = bench_frame_desc(DXGI_FORMAT_NV12, kWidth, kHeight);
    auto obs_frame = qz::SharedTexture::create(device.Get(), d);
    if (!obs_frame.texture) {
        std::printf("no shared texture: 0x%08lX\n", static_cast<unsigned long>(obs_frame.hr));
        return 1;
    }

    PluginFlags flags;
    flags.lockedSpec.store({kWidth, kHeight, 30, 1});
    flags.active = true;
    TargetChannels targets;
    if (!targets.open(1, {qz::ChannelFormat::NV12, kWidth, kHeight, 30, 1})) {
        std::printf("camera 1 could not be opened\n");
        return 1;
    }
    Nv12EncoderContext encoders{flags, targets};
    register_nv12_types(encoders);
    const obs_encoder_info type = nv12_encoder_type(encoders);
    // OBS's encoder object carries the type data the callbacks start from.
    obs_encoder_t* instance = obs_video_encoder_create(kNv12EncoderId, "bench", nullptr, nullptr);
    void* encoder = type.create(nullptr, instance);
    if (!encoder) {
        std::printf("the encoder could not be created\n");
        return 1;
    }

    // Camera 1's receiver: attached, and handing every frame back.
    auto header = qz::ChannelHeaderMapping::open(2, 0, qz::ChannelHeaderMapping::Access::ReadWrite);
    std::unique_ptr<qz::SharedTexture> receiver;
    auto receive = [&] {
        LARGE_INTEGER c{};
        QueryPerformanceCounter(&c);
        qz::header_store(header.header()->consumers, int32_t{1});
        qz::header_store(header.header()->consumerHeartbeatQpc, static_cast<int64_t>(c.QuadPart));
        const uint32_t handle = qz::header_load(header.header()->sharedHandle);
        if (handle && (!receiver || receiver->handle() != handle))
            receiver = qz::SharedTexture::open(device.Get(), handle).texture;
        if (receiver) receiver->hold(1).release(0);
    };

    std::vector<double> encode_ms;
    for (uint32_t n = 0; n < kFrames + 10; ++n) {
        receive();
        uint64_t next_key = 0;
        encoder_packet packet{};
        bool received = false;
        const double start = bench_now_ms();
        type.encode_texture(encoder, obs_frame.texture->handle(), n, 0, &next_key, &packet, &received);
        if (n >= 10) encode_ms.push_back(bench_now_ms() - start);  // the first frames open and create
    }
    const qz::ChannelHeader h = qz::copy_channel_header(header.view());

    const size_t bytes = size_t{kWidth} * kHeight * 3 / 2;
    const double copy_ms = bench_memcpy_ms(bytes, kFrames);
    type.destroy(encoder);
    obs_encoder_release(instance);
    targets.release(true);

    std::printf("NV12 1920x1080, %u frames, %lld published into camera 1\n", kFrames, static_cast<long long>(h.serial));
    std::printf("  encode callback (open cached, one copy): median %.3f ms per frame\n", bench_median(encode_ms));
    std::printf("  memcpy of the frame (%zu bytes):         median %.3f ms per frame\n", bytes, copy_ms);
    return 0;
}
