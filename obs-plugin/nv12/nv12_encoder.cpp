/*
 * Publishes OBS's shared NV12 frames to the cameras from inside an encoder callback, and registers
 * that encoder along with an output whose job is to keep it running. For each frame the callback
 * finds or opens the texture, takes its keyed mutex, works out a timestamp, publishes through the
 * context's targets and gives the texture back. The first texture that opens fixes the Direct3D
 * device for the rest of the encoder's life. Except when it is called without an encoder, the
 * callback reports success and no packet, whether or not the frame was published.
 */
#include "obs-plugin/nv12/nv12_encoder.h"

#include "channel/shared_texture.h"
#include "obs-plugin/core/nv12_timing.h"
#include "obs-plugin/obs_api/obs_log.h"

#include <dxgi.h>
#include <wrl/client.h>

#include <exception>
#include <memory>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// The encoder's data: what it publishes into (the type's context), the
// device OBS's textures open on (chosen by the first texture), and every
// texture opened so far.
struct Nv12Encoder {
    explicit Nv12Encoder(Nv12EncoderContext& c) noexcept : context(c) {}
    Nv12EncoderContext& context;
    // Empty until a first texture has opened. It is set together with immediate and luid, and is
    // not replaced afterwards.
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> immediate;
    struct Opened {
        uint32_t handle;
        std::unique_ptr<qz::SharedTexture> texture;
    };
    // Entries stay until the encoder is deleted. The textures are held by pointer, so the raw
    // pointers handed out stay good when the vector grows and moves its entries.
    std::vector<Opened> cache;
    // Counts skipped frames too, as it goes up before the handle is checked.
    uint64_t callbacks = 0;
    uint64_t openFailures = 0;
    uint64_t acquireFailures = 0;
    LUID luid{};
};

// open_encoder_texture: from the cache, on the encoder's device, or on the
// first adapter whose device opens it.
qz::SharedTexture* open_encoder_texture(Nv12Encoder& e, uint32_t handle) {
    for (const auto& o : e.cache)
        if (o.handle == handle) return o.texture.get();
    std::unique_ptr<qz::SharedTexture> texture;
    // Once there is a device, no other adapter is tried: the cached textures and the immediate
    // context belong to this device, and a second one could not be mixed with them.
    if (e.device) {
        qz::SharedTexture::Opened opened = qz::SharedTexture::open(e.device.Get(), handle);
        if (!opened.texture) {
            LOG_NV12(LOG_ERROR, "Reopening OBS shared texture handle=0x%08X failed: 0x%08lX", handle,
                     static_cast<unsigned long>(opened.hr));
            return nullptr;
        }
        texture = std::move(opened.texture);
    } else {
        ComPtr<IDXGIFactory1> factory;
        if (HRESULT hr = CreateDXGIFactory1(IID_PPV_ARGS(&factory)); FAILED(hr)) {
            LOG_NV12(LOG_ERROR, "CreateDXGIFactory1 failed: 0x%08lX", static_cast<unsigned long>(hr));
            return nullptr;
        }
        // Kept for the log line after the loop. They may come from different adapters: device_hr
        // is from the last one tried, open_hr from the last one that gave a device, and it stays
        // S_OK if none did.
        HRESULT device_hr = S_OK, open_hr = S_OK;
        ComPtr<IDXGIAdapter1> adapter;
        // Taking the ComPtr's address releases the previous adapter, so each round starts without
        // a leftover reference.
        for (UINT i = 0; !texture && factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; ++i) {
            ComPtr<ID3D11Device> device;
            ComPtr<ID3D11DeviceContext> context;
            // Direct3D requires the UNKNOWN driver type when an adapter is passed explicitly; with
            // the HARDWARE type the call would fail.
            device_hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                                          D3D11_SDK_VERSION, &device, nullptr, &context);
            if (FAILED(device_hr)) continue;
            qz::SharedTexture::Opened opened = qz::SharedTexture::open(device.Get(), handle);
            open_hr = opened.hr;
            if (!opened.texture) continue;
            DXGI_ADAPTER_DESC1 desc{};
            adapter->GetDesc1(&desc);
            // Stored only after the texture has opened. If every adapter fails, the device stays
            // empty and the next frame searches again.
            e.device = device;
            e.immediate = context;
            e.luid = desc.AdapterLuid;
            texture = std::move(opened.texture);
        }
        if (!texture) {
            LOG_NV12(LOG_ERROR,
                     "Could not open OBS shared texture handle=0x%08X on any DXGI adapter "
                     "(device=0x%08lX open=0x%08lX)",
                     handle, static_cast<unsigned long>(device_hr), static_cast<unsigned long>(open_hr));
            return nullptr;
        }
    }
    const D3D11_TEXTURE2D_DESC& d = texture->desc();
    LOG_NV12(LOG_INFO, "Opened OBS encoder texture: handle=0x%08X %ux%u format=%u adapter=%08X:%08X", handle, d.Width,
             d.Height, static_cast<unsigned>(d.Format), static_cast<unsigned>(e.luid.HighPart),
             static_cast<unsigned>(e.luid.LowPart));
    e.cache.push_back({handle, std::move(texture)});
    return e.cache.back().texture.get();
}

// A frame that cannot be served is skipped: the texture goes back with the
// key it came with, and the call succeeds without a packet (a failed call
// would make OBS stop the output).
bool skip_frame(uint64_t lock_key, uint64_t* next_key) {
    *next_key = lock_key;
    return true;
}

// The try block wraps the whole function, so the locals, the hold among them, are destroyed before
// a handler runs, while the parameters remain usable there. By the time skip_frame answers with
// lock_key, the texture has already gone back with that key.
bool nv12_encode_texture(void* data, uint32_t handle, int64_t pts, uint64_t lock_key, uint64_t* next_key,
                         encoder_packet* /*packet*/, bool* received_packet) noexcept try {
    *received_packet = false;
    // The one case that returns false. The key is still answered unchanged.
    if (!data) {
        *next_key = lock_key;
        return false;
    }
    Nv12Encoder& e = *static_cast<Nv12Encoder*>(data);
    e.callbacks += 1;
    if (handle == GS_INVALID_HANDLE) {
        if (log_due(e.callbacks))
            LOG_NV12(LOG_ERROR, "Encoder callback has no usable shared texture (callback=%llu)",
                     static_cast<unsigned long long>(e.callbacks));
        return skip_frame(lock_key, next_key);
    }
    qz::SharedTexture* texture = open_encoder_texture(e, handle);
    if (!texture) {
        e.openFailures += 1;
        if (log_due(e.openFailures))
            LOG_NV12(LOG_ERROR, "Source open failures=%llu handle=0x%08X",
                     static_cast<unsigned long long>(e.openFailures), handle);
        return skip_frame(lock_key, next_key);
    }
    // OBS waits for its texture without limit, with the key this call
    // answers in *next_key: every path below gives it back exactly once,
    // with *next_key after a publish or, when publishing throws, with the
    // key it came with (the hold's destructor), which the handler then
    // answers.
    qz::SharedTexture::Hold hold = texture->hold_for(lock_key, kEncoderAcquireBoundMs);
    // The wait is bounded, so a texture that does not arrive in time costs this frame and does not
    // block OBS's encoder thread for good.
    if (!hold) {
        const qz::SyncResult sync = hold.result();
        e.acquireFailures += 1;
        if (log_due(e.acquireFailures))
            LOG_NV12(LOG_ERROR, "Source keyed mutex acquire failed: 0x%08lX key=%llu (failures=%llu)",
                     static_cast<unsigned long>(sync.code), static_cast<unsigned long long>(lock_key),
                     static_cast<unsigned long long>(e.acquireFailures));
        return skip_frame(lock_key, next_key);
    }
    PluginFlags& flags = e.context.flags;
    // OBS counts pts in ticks of one over the rate's numerator, so the denominator is not needed:
    // at 60000/1001 frames are 1001 ticks apart, about 16.68 ms.
    const uint64_t pts_ns = pts_to_ns(pts, flags.lockedSpec.load().fpsNumerator);
    uint64_t base = flags.timestampBase.load();
    // Zero means no base has been settled since the path started. The first frame to get here
    // derives one from OBS's current frame time and its own pts. While the base stands, timestamps
    // follow the pts and not the moment a callback happens to run.
    if (base == 0) base = settle_timestamp_base(flags, timestamp_base_candidate(obs_get_video_frame_time(), pts_ns));
    const uint32_t mask =
        e.context.targets.publish(e.device.Get(), e.immediate.Get(), *texture, pts_ns + base, nullptr);
    // *next_key still holds the value OBS passed in, because this path has not gone through
    // skip_frame, which would have overwritten it.
    hold.release(*next_key);
    // At 60 frames a second this is one line every ten seconds.
    if (e.callbacks % 600 == 0)
        LOG_NV12(LOG_INFO, "Shared callback=%llu published-mask=0x%X", static_cast<unsigned long long>(e.callbacks),
                 mask);
    return true;
} catch (const std::exception& ex) {
    LOG_NV12(LOG_ERROR, "Encoder callback failed: %s", ex.what());
    return skip_frame(lock_key, next_key);
} catch (...) {
    LOG_NV12(LOG_ERROR, "Encoder callback failed");
    return skip_frame(lock_key, next_key);
}

// OBS calls this only for frames without a shared texture; the path is
// never started on such a mix, and a frame that still comes is dropped.
bool nv12_encode_cpu(void*, encoder_frame*, encoder_packet*, bool* received_packet) noexcept {
    *received_packet = false;
    return true;
}

const char* encoder_name(void*) noexcept { return "QZLAB OBS NV12 texture publisher"; }

// Without type data there is nothing to publish into, so it returns null, which OBS takes as a
// failed creation. Exceptions, such as a failed allocation, end the same way and do not cross into
// OBS's C code.
void* encoder_create(obs_data_t*, obs_encoder_t* encoder) noexcept try {
    auto* context = static_cast<Nv12EncoderContext*>(obs_encoder_get_type_data(encoder));
    return context ? new Nv12Encoder(*context) : nullptr;
} catch (...) {
    return nullptr;
}

void encoder_destroy(void* data) noexcept {
    auto* e = static_cast<Nv12Encoder*>(data);
    if (!e) return;
    try {
        // Runs before the delete, while the encoder's device and its opened textures still exist.
        // A standard exception is logged, so that the delete below is still reached.
        e->context.targets.stop_textures(e->context.flags.active ? "encoder-session-stop" : "session-stop");
    } catch (const std::exception& ex) {
        LOG_NV12(LOG_ERROR, "Encoder teardown failed: %s", ex.what());
    }
    delete e;
}

// The format is fixed, whatever the mix uses. What the camera headers say about colour is set
// separately, by Nv12Path::set_mix_color.
void encoder_video_info(void*, video_scale_info* info) noexcept {
    info->format = VIDEO_FORMAT_NV12;
    info->range = VIDEO_RANGE_PARTIAL;
    info->colorspace = VIDEO_CS_709;
}

const char* output_name(void*) noexcept { return "QZLAB OBS NV12 internal output"; }
// The output has no state of its own, so OBS's own pointer serves as its data. It must not be
// null, which would mean failure, and output_destroy has nothing to free.
void* output_create(obs_data_t*, obs_output_t* output) noexcept { return output; }
void output_destroy(void*) noexcept {}

// The order matters: the encoders must be initialised before capture begins. A false from any step
// makes obs_output_start fail, and Nv12Path then takes the path down.
bool output_start(void* data) noexcept {
    auto* output = static_cast<obs_output_t*>(data);
    if (!obs_output_can_begin_data_capture(output, 0)) return false;
    if (!obs_output_initialize_encoders(output, 0)) return false;
    return obs_output_begin_data_capture(output, 0);
}

void output_stop(void* data, uint64_t) noexcept { obs_output_end_data_capture(static_cast<obs_output_t*>(data)); }
// Nothing to do, since the encoder yields no packets, but OBS requires this callback of an encoded
// output.
void output_packet(void*, encoder_packet*) noexcept {}

}  // namespace

obs_encoder_info nv12_encoder_type(Nv12EncoderContext& context) {
    obs_encoder_info encoder{};
    encoder.id = kNv12EncoderId;
    encoder.type = OBS_ENCODER_VIDEO;
    encoder.codec = "qzlab_nv12";
    encoder.get_name = encoder_name;
    encoder.create = encoder_create;
    encoder.destroy = encoder_destroy;
    encoder.encode = nv12_encode_cpu;
    encoder.get_video_info = encoder_video_info;
    encoder.encode_texture = nv12_encode_texture;
    // Internal: not offered among OBS's encoders for streams and recordings.
    encoder.caps = OBS_ENCODER_CAP_PASS_TEXTURE | OBS_ENCODER_CAP_INTERNAL;
    encoder.type_data = &context;  // not OBS's to free
    return encoder;
}

void register_nv12_types(Nv12EncoderContext& context) {
    // OBS copies the struct when registering, so a local is enough. The context it points to is
    // not copied.
    const obs_encoder_info encoder = nv12_encoder_type(context);
    obs_register_encoder(&encoder);

    obs_output_info output{};
    output.id = kNv12OutputId;
    output.flags = OBS_OUTPUT_VIDEO | OBS_OUTPUT_ENCODED;
    // Must stay equal to the encoder's codec string, which OBS uses to tell whether the two fit
    // together.
    output.encoded_video_codecs = "qzlab_nv12";
    output.get_name = output_name;
    output.create = output_create;
    output.destroy = output_destroy;
    output.start = output_start;
    output.stop = output_stop;
    output.encoded_packet = output_packet;
    obs_register_output(&output);
}
