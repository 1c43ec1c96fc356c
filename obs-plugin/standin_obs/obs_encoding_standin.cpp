// Stand-in obs.dll, encoding (a view's own mix gives its encoders the
// view's picture, converted to NV12; OBS's main video a moving, stamped
// test pattern): registered encoder and output types, their
// objects, and the frames a running texture encoder gets, as libobs 29
// hands them (obs-video.c, obs-video-gpu-encode.c, obs-output.c,
// obs-encoder.c):
//   - frames: the graphics thread renders each frame into one of three
//     shared NV12 textures of the mix's size, taken with the key the
//     encoders last released it with (libobs waits without limit; here a
//     texture not handed back within 1 s is counted as a failure, since
//     OBS would hang) and released with that key + 1; the encoder thread
//     hands it to encode_texture with lock_key = that key and
//     *next_key = 0 (the last encoder of the frame; lock_key + 1 for any
//     before it), and takes *next_key back as the texture's key;
//   - a false return is an encoder error: the encoder's outputs stop;
//   - without NV12 textures (another output format) the encoder gets CPU
//     frames through encode;
//   - obs_output_stop is asynchronous: the output's stop callback ends
//     data capture on a thread of its own, which stops the encoder's feed
//     and destroys the encoder's data (its destroy callback) there;
//     obs_output_active stays true until that thread is done, and
//     obs_output_release waits for it.
// Test-only.
#include "channel/shared_texture.h"
#include "channel/win32/win_handle.h"
#include "filter/convert/convert_from_bgra.h"
#include "filter/test_producer/test_pattern.h"
#include "obs-plugin/standin_obs/standin_scenes.h"
#include "obs-plugin/standin_obs/standin_state.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace standin {
namespace {

constexpr uint32_t kSlots = 3;
constexpr uint32_t kRenderAcquireMs = 1000;
constexpr uint32_t kUnusedHandle = 0x7E57FA11u;  // names no texture
constexpr DWORD kLateReleaseMs = 300;
constexpr uint32_t kEncodersPerFrame = 1;  // the plug-in's one texture encoder

struct Registry {
    std::mutex mutex;
    std::vector<obs_encoder_info> encoders;
    std::vector<obs_output_info> outputs;
    std::atomic<int32_t> fault{0};
    std::atomic<bool> outputStartFails{false};
    std::atomic<uint64_t> encodeCalls{0};
    std::atomic<uint64_t> encodeFailures{0};
    std::atomic<uint64_t> framesDropped{0};
    std::atomic<uint64_t> keyMismatches{0};
};

Registry& registry() {
    static Registry r;
    return r;
}

// libobs's encode loop: the key the i-th of n encoders of a frame releases with.
uint64_t next_key_for(uint64_t lock_key, uint32_t i, uint32_t n) { return i + 1 == n ? 0 : lock_key + 1; }

}  // namespace

// One running encoder's frames: three shared textures and the encoder thread.
struct Feed {
    obs_encoder* encoder = nullptr;
    uint32_t width = 0, height = 0;
    bool gpu = true;
    video_t* viewMix = nullptr;  // the encoder's video when it is a view's mix
    std::vector<uint8_t> bgra;   // the view's picture
    struct Slot {
        std::unique_ptr<qz::SharedTexture> texture;
        uint64_t key = 0;  // the key the graphics thread takes it with next
        // True from queueing until the encode call has returned, so it also covers the frame being
        // encoded and not just those waiting.
        bool queued = false;
    };
    Slot slots[kSlots];
    ComPtr<ID3D11Texture2D> upload;  // staging NV12 frame the pattern is written into
    std::vector<uint8_t> frame;

    struct Item {
        int slot;  // -1: a CPU frame
        int64_t pts;
        uint64_t frameNumber;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> queue;
    bool stop = false;
    int64_t nextPts = 0;
    std::thread thread;
};

}  // namespace standin

struct obs_encoder {
    obs_encoder_info info{};
    std::string name;
    obs_data_t* settings = nullptr;
    void* data = nullptr;
    video_t* video = nullptr;
    uint32_t scaledWidth = 0, scaledHeight = 0;
    std::shared_ptr<standin::Feed> feed;  // while active
};

struct obs_output {
    obs_output_info info{};
    std::string name;
    void* data = nullptr;
    obs_encoder* encoder = nullptr;
    std::atomic<bool> active{false};
    std::mutex endMutex;
    std::thread endCapture;  // under endMutex: obs_output_end_data_capture's work
};

namespace standin {
namespace {

std::mutex g_active_mutex;  // the outputs and feeds the graphics thread sees
std::vector<obs_output*> g_outputs;

uint32_t encoder_width(const obs_encoder* e) { return e->scaledWidth ? e->scaledWidth : video().spec().outputWidth; }
uint32_t encoder_height(const obs_encoder* e) {
    return e->scaledHeight ? e->scaledHeight : video().spec().outputHeight;
}

void encoder_failed(obs_encoder* e) {
    registry().encodeFailures += 1;
    blog(LOG_ERROR, "Error encoding with encoder '%s'", e->name.c_str());
    // libobs stops every output of the failed encoder.
    std::vector<obs_output*> outputs;
    {
        // Outputs are only collected under the lock. Their stop callback can lead to
        // obs_output_end_data_capture and end_feed, which take the same mutex.
        std::lock_guard lock(g_active_mutex);
        for (obs_output* o : g_outputs)
            if (o->encoder == e && o->active) outputs.push_back(o);
    }
    for (obs_output* o : outputs) o->info.stop(o->data, now_ns());
}

// Someone else holds the texture past its hand-over (a late GPU): the
// encoder's bounded wait for its key runs out.
std::thread hold_texture(uint32_t handle, uint64_t key, HANDLE held) {
    return std::thread([handle, key, held] {
        auto opened = qz::SharedTexture::open(video().device.Get(), handle);
        const qz::SharedTexture::Hold hold =
            opened.texture ? opened.texture->hold_for(key, 1000) : qz::SharedTexture::Hold();
        SetEvent(held);
        if (hold) Sleep(kLateReleaseMs);  // given back with its key on the way out
    });
}

void encode_gpu(Feed& f, const Feed::Item& item) {
    Feed::Slot& slot = f.slots[item.slot];
    uint32_t handle = slot.texture->handle();
    const uint64_t lock_key = slot.key;
    std::thread holder;
    qz::UniqueHandle held;
    switch (registry().fault.exchange(0)) {
        case StandinFaultInvalidHandle: handle = GS_INVALID_HANDLE; break;
        case StandinFaultOpenFailure: handle = kUnusedHandle; break;
        case StandinFaultLateRelease:
            held.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            holder = hold_texture(handle, lock_key, held.get());
            WaitForSingleObject(held.get(), 2000);
            break;
        default: break;
    }
    uint64_t next_key = next_key_for(lock_key, 0, kEncodersPerFrame);
    encoder_packet packet{};
    bool received = false;
    registry().encodeCalls += 1;
    const bool ok =
        f.encoder->info.encode_texture(f.encoder->data, handle, item.pts, lock_key, &next_key, &packet, &received);
    if (holder.joinable()) holder.join();
    {
        std::lock_guard lock(f.mutex);
        slot.key = next_key;
        slot.queued = false;
    }
    if (!ok) encoder_failed(f.encoder);
}

void encode_cpu(Feed& f, const Feed::Item& item) {
    if (!f.encoder->info.encode) {
        // libobs calls the missing function and the process dies.
        blog(LOG_ERROR, "[standin] encoder '%s' got a CPU frame and has no CPU encode: crash", f.encoder->name.c_str());
        TerminateProcess(GetCurrentProcess(), 0xC0000005);
    }
    qz::testpattern::fill_test_frame(qz::ChannelFormat::NV12, f.width, f.height,
                                     static_cast<uint32_t>(item.frameNumber), f.frame.data(), f.frame.size());
    encoder_frame frame{};
    frame.data[0] = f.frame.data();
    // The NV12 chroma plane follows the luma plane: at 1920x1080 it starts at byte 2,073,600. Both
    // planes use the same line size, since U and V are interleaved at half width each.
    frame.data[1] = f.frame.data() + size_t{f.width} * f.height;
    frame.linesize[0] = frame.linesize[1] = f.width;
    frame.frames = 1;
    frame.pts = item.pts;
    encoder_packet packet{};
    bool received = false;
    registry().encodeCalls += 1;
    if (!f.encoder->info.encode(f.encoder->data, &frame, &packet, &received)) encoder_failed(f.encoder);
}

// The thread holds its own reference, so the Feed stays alive while it runs even after the encoder
// has let go of it.
void encoder_thread(std::shared_ptr<Feed> feed) {
    Feed& f = *feed;
    for (;;) {
        Feed::Item item{};
        {
            std::unique_lock lock(f.mutex);
            f.wake.wait(lock, [&] { return f.stop || !f.queue.empty(); });
            // Stop comes before the queue, so frames still waiting are discarded and not encoded.
            if (f.stop) return;
            item = f.queue.front();
            f.queue.pop_front();
        }
        if (item.slot >= 0)
            encode_gpu(f, item);
        else
            encode_cpu(f, item);
    }
}

std::shared_ptr<Feed> make_feed(obs_encoder* e) {
    auto f = std::make_shared<Feed>();
    if (is_view_mix(e->video)) f->viewMix = e->video;
    const StandinVideo spec = f->viewMix ? reinterpret_cast<ViewMix*>(e->video)->spec : video().spec();
    f->encoder = e;
    f->gpu = (e->info.caps & OBS_ENCODER_CAP_PASS_TEXTURE) && nv12_textures(spec);
    // GPU encoders get the mix's own textures: the scaled size does not apply to them.
    f->width = f->gpu ? spec.outputWidth : encoder_width(e);
    f->height = f->gpu ? spec.outputHeight : encoder_height(e);
    f->frame.resize(size_t{f->width} * f->height * 3 / 2);
    if (f->gpu) {
        const CD3D11_TEXTURE2D_DESC upload(DXGI_FORMAT_NV12, f->width, f->height, 1, 1, 0, D3D11_USAGE_STAGING,
                                           D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
        if (FAILED(video().device->CreateTexture2D(&upload, nullptr, &f->upload))) return nullptr;
        const CD3D11_TEXTURE2D_DESC shared(DXGI_FORMAT_NV12, f->width, f->height, 1, 1,
                                           D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        for (Feed::Slot& s : f->slots) {
            auto created = qz::SharedTexture::create(video().device.Get(), shared);
            if (!created.texture) return nullptr;
            s.texture = std::move(created.texture);
        }
    }
    return f;
}

// Renders frame `n` into a free slot and queues it (graphics thread).
void render_into(Feed& f, uint64_t n) {
    int free_slot = -1;
    {
        std::lock_guard lock(f.mutex);
        for (uint32_t i = 0; i < kSlots && free_slot < 0; ++i)
            if (!f.slots[i].queued) free_slot = static_cast<int>(i);
    }
    const int64_t pts = f.nextPts;
    f.nextPts += video().spec().fpsDenominator;
    if (!f.gpu) {
        std::lock_guard lock(f.mutex);
        f.queue.push_back({-1, pts, n});
        f.wake.notify_one();
        return;
    }
    if (free_slot < 0) {
        registry().framesDropped += 1;
        return;
    }
    Feed::Slot& slot = f.slots[free_slot];
    qz::SharedTexture::Hold hold = slot.texture->hold_for(slot.key, kRenderAcquireMs);
    if (!hold) {
        // The encoder released with another key than it said, or kept the
        // texture: OBS's graphics thread would wait here forever.
        if (registry().keyMismatches++ == 0)
            blog(LOG_ERROR, "[standin] OBS would hang: texture %u not handed back with key %llu", free_slot,
                 static_cast<unsigned long long>(slot.key));
        registry().framesDropped += 1;
        return;
    }
    ID3D11DeviceContext* ctx = video().context.Get();
    uint32_t w = 0, h = 0;
    if (f.viewMix && render_view_mix(f.viewMix, f.bgra, w, h) && w == f.width && h == f.height) {
        uint8_t* y = f.frame.data();
        qz::bgra_to_nv12(f.bgra.data(), ptrdiff_t{w} * 4, y, w, y + size_t{w} * h, w, static_cast<int>(w),
                         static_cast<int>(h));
    } else {
        qz::testpattern::fill_test_frame(qz::ChannelFormat::NV12, f.width, f.height, static_cast<uint32_t>(n),
                                         f.frame.data(), f.frame.size());
    }
    D3D11_MAPPED_SUBRESOURCE m{};
    if (SUCCEEDED(ctx->Map(f.upload.Get(), 0, D3D11_MAP_WRITE, 0, &m))) {
        for (uint32_t r = 0; r < f.height * 3 / 2; ++r)
            std::memcpy(static_cast<uint8_t*>(m.pData) + size_t{r} * m.RowPitch, f.frame.data() + size_t{r} * f.width,
                        f.width);
        ctx->Unmap(f.upload.Get(), 0);
        slot.texture->copy_from(ctx, f.upload.Get());
    }
    slot.key += 1;
    hold.release(slot.key);
    std::lock_guard lock(f.mutex);
    slot.queued = true;
    f.queue.push_back({free_slot, pts, n});
    f.wake.notify_one();
}

// Ends a feed: its encoder thread is stopped and joined.
void end_feed(obs_encoder* e) {
    std::shared_ptr<Feed> f;
    {
        std::lock_guard lock(g_active_mutex);
        f = std::move(e->feed);
    }
    if (!f) return;
    {
        std::lock_guard lock(f->mutex);
        f->stop = true;
        f->wake.notify_all();
    }
    if (f->thread.joinable()) f->thread.join();
}

// obs_encoder_shutdown: the encoder's data destroyed, to be created again
// by the next start.
void shut_down(obs_encoder* e) {
    if (e->data) e->info.destroy(e->data);
    e->data = nullptr;
}

// libobs's end_data_capture_thread.
void end_data_capture(obs_output* o) {
    if (obs_encoder* e = o->encoder) {
        end_feed(e);
        shut_down(e);
    }
    o->active = false;
}

void join_end_capture(obs_output* o) {
    std::thread t;
    {
        std::lock_guard lock(o->endMutex);
        t = std::move(o->endCapture);
    }
    if (t.joinable()) t.join();
}

}  // namespace

// The result points into the registry's vector, which a later registration may reallocate;
// obs_video_encoder_create therefore copies it straight away. An unknown or null id gives null.
const obs_encoder_info* find_encoder_type(const char* id) {
    std::lock_guard lock(registry().mutex);
    for (auto& i : registry().encoders)
        if (id && std::strcmp(i.id, id) == 0) return &i;
    return nullptr;
}

const obs_output_info* find_output_type(const char* id) {
    std::lock_guard lock(registry().mutex);
    for (auto& i : registry().outputs)
        if (id && std::strcmp(i.id, id) == 0) return &i;
    return nullptr;
}

void feed_encoders(uint64_t frame_number, uint64_t) {
    std::vector<std::shared_ptr<Feed>> feeds;
    {
        // Only references are gathered here. Rendering can wait up to a second for a key, and
        // end_feed must be able to take this mutex meanwhile.
        std::lock_guard lock(g_active_mutex);
        for (obs_output* o : g_outputs)
            if (o->active && o->encoder && o->encoder->feed) feeds.push_back(o->encoder->feed);
    }
    for (auto& f : feeds) render_into(*f, frame_number);
}

void schedule_fault(int32_t fault) {
    if (fault == StandinFaultOutputStart || fault == StandinFaultNone)
        registry().outputStartFails = fault == StandinFaultOutputStart;
    else
        registry().fault = fault;
}

bool any_output_active() {
    std::lock_guard lock(g_active_mutex);
    for (obs_output* o : g_outputs)
        if (o->active) return true;
    return false;
}

void stop_all_outputs() {
    std::vector<obs_output*> outputs;
    {
        // Collected first and stopped after the lock is gone, for the same reason as in
        // encoder_failed.
        std::lock_guard lock(g_active_mutex);
        for (obs_output* o : g_outputs)
            if (o->active) outputs.push_back(o);
    }
    for (obs_output* o : outputs) {
        blog(LOG_WARNING, "[standin] stopping output '%s'", o->name.c_str());
        o->info.stop(o->data, now_ns());
    }
}

void release_encoding() {
    std::lock_guard lock(registry().mutex);
    // Clears the types only. Existing encoders and outputs keep their own copy of the callbacks,
    // but new ones can no longer be created.
    registry().encoders.clear();
    registry().outputs.clear();
}

std::string encoding_summary() {
    Registry& r = registry();
    char text[200];
    std::snprintf(text, sizeof(text), "encoder calls=%llu failures=%llu dropped=%llu key-mismatches=%llu",
                  static_cast<unsigned long long>(r.encodeCalls.load()),
                  static_cast<unsigned long long>(r.encodeFailures.load() + r.keyMismatches.load()),
                  static_cast<unsigned long long>(r.framesDropped.load()),
                  static_cast<unsigned long long>(r.keyMismatches.load()));
    return text;
}

}  // namespace standin

using namespace standin;

extern "C" {

void obs_register_encoder_s(const struct obs_encoder_info* info, size_t size) {
    obs_encoder_info copy{};
    // Copies the smaller of the two sizes. A caller with a shorter struct leaves the remaining
    // fields zero, so callbacks it does not know are null; a longer one is cut off.
    std::memcpy(&copy, info, size < sizeof(copy) ? size : sizeof(copy));
    std::lock_guard lock(registry().mutex);
    registry().encoders.push_back(copy);
    blog(LOG_INFO, "[standin] encoder type '%s' registered (%u bytes)", copy.id, static_cast<unsigned>(size));
}

void obs_register_output_s(const struct obs_output_info* info, size_t size) {
    obs_output_info copy{};
    std::memcpy(&copy, info, size < sizeof(copy) ? size : sizeof(copy));
    std::lock_guard lock(registry().mutex);
    registry().outputs.push_back(copy);
    blog(LOG_INFO, "[standin] output type '%s' registered (%u bytes)", copy.id, static_cast<unsigned>(size));
}

obs_encoder_t* obs_video_encoder_create(const char* id, const char* name, obs_data_t* settings, obs_data_t*) {
    const obs_encoder_info* info = find_encoder_type(id);
    if (!info) return nullptr;
    auto* e = new obs_encoder();
    e->info = *info;
    e->name = name ? name : "";
    e->settings = settings ? settings : obs_data_create();
    // Passed settings gain a reference, while a newly created object already has its own, so the
    // encoder owns exactly one either way.
    if (settings) obs_data_addref(settings);
    return e;
}

void obs_encoder_set_video(obs_encoder_t* encoder, video_t* video) {
    if (encoder) encoder->video = video;
}

void obs_encoder_set_scaled_size(obs_encoder_t* encoder, uint32_t width, uint32_t height) {
    // Fixed while a feed exists, because its textures and frame buffer were made for the current
    // size.
    if (!encoder || encoder->feed) return;
    encoder->scaledWidth = width;
    encoder->scaledHeight = height;
}

bool obs_encoder_active(const obs_encoder_t* encoder) { return encoder && encoder->feed; }
uint32_t obs_encoder_get_width(const obs_encoder_t* encoder) { return encoder ? encoder_width(encoder) : 0; }
uint32_t obs_encoder_get_height(const obs_encoder_t* encoder) { return encoder ? encoder_height(encoder) : 0; }
void* obs_encoder_get_type_data(obs_encoder_t* encoder) { return encoder ? encoder->info.type_data : nullptr; }

void obs_encoder_release(obs_encoder_t* encoder) {
    if (!encoder) return;
    end_feed(encoder);
    shut_down(encoder);
    obs_data_release(encoder->settings);
    delete encoder;
}

obs_output_t* obs_output_create(const char* id, const char* name, obs_data_t* settings, obs_data_t*) {
    const obs_output_info* info = find_output_type(id);
    if (!info) return nullptr;
    auto* o = new obs_output();
    o->info = *info;
    o->name = name ? name : "";
    // The callback gets the output before it is listed, so a failed create can simply delete it.
    o->data = o->info.create(settings, o);
    if (!o->data) {
        delete o;
        return nullptr;
    }
    // Listed only once its data exists, so the graphics thread and the stop functions do not meet
    // a half-built output.
    std::lock_guard lock(g_active_mutex);
    g_outputs.push_back(o);
    return o;
}

void obs_output_set_video_encoder(obs_output_t* output, obs_encoder_t* encoder) {
    if (output && !output->active) output->encoder = encoder;
}

bool obs_output_start(obs_output_t* output) {
    if (!output || output->active) return false;
    if (registry().outputStartFails) return false;
    return output->info.start(output->data);
}

void obs_output_stop(obs_output_t* output) {
    if (output && output->active) output->info.stop(output->data, now_ns());
}

bool obs_output_active(const obs_output_t* output) { return output && output->active; }

bool obs_output_can_begin_data_capture(const obs_output_t* output, uint32_t) {
    return output && !output->active && output->encoder && output->encoder->video;
}

bool obs_output_initialize_encoders(obs_output_t* output, uint32_t) {
    obs_encoder* e = output ? output->encoder : nullptr;
    if (!e) return false;
    // Created once and kept across stops and restarts until the encoder is released.
    if (!e->data) e->data = e->info.create(e->settings, e);
    return e->data != nullptr;
}

bool obs_output_begin_data_capture(obs_output_t* output, uint32_t) {
    obs_encoder* e = output ? output->encoder : nullptr;
    if (!e || !e->data || output->active) return false;
    join_end_capture(output);
    std::shared_ptr<Feed> f = make_feed(e);
    if (!f) return false;
    f->thread = std::thread(encoder_thread, f);
    std::lock_guard lock(g_active_mutex);
    e->feed = std::move(f);
    output->active = true;
    return true;
}

void obs_output_end_data_capture(obs_output_t* output) {
    if (!output) return;
    std::lock_guard lock(output->endMutex);
    if (!output->active || output->endCapture.joinable()) return;
    output->endCapture = std::thread(end_data_capture, output);
}

void obs_output_release(obs_output_t* output) {
    if (!output) return;
    obs_output_stop(output);
    join_end_capture(output);
    {
        std::lock_guard lock(g_active_mutex);
        std::erase(g_outputs, output);
    }
    output->info.destroy(output->data);
    delete output;
}

}  // extern "C"
