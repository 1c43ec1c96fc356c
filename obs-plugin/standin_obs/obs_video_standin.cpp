// Stand-in obs.dll, video: OBS's video settings and their reset, the
// graphics context, and the graphics thread that renders one frame per
// frame period and runs the main-rendered callbacks. As in libobs, the
// callbacks run under the graphics lock and their own list's lock, and
// rendering ends before any module is unloaded. Test-only.
#include "channel/shared_texture_backends.h"
#include "obs-plugin/standin_obs/standin_graphics.h"
#include "obs-plugin/standin_obs/standin_scenes.h"
#include "obs-plugin/standin_obs/standin_state.h"

#include <thread>
#include <vector>

namespace standin {

// Brings up the Direct3D device, paces a thread that renders frames, and takes everything down
// again. Startup stores the settings, creates the device and fills the scene collection; starting
// the video then launches the loop, which renders the main texture, runs the callbacks and feeds
// the encoders in that order. The functions share one Video object, built on the first call here,
// and its graphics lock keeps a settings reset from landing in the middle of a frame.
Video& video() {
    static Video v;
    return v;
}

bool nv12_textures(const StandinVideo& v) { return v.format == VIDEO_FORMAT_NV12; }

namespace {

std::mutex g_callbacks_mutex;  // held while the callbacks run, as libobs does
std::vector<std::pair<void (*)(void*), void*>> g_rendered_callbacks;

std::thread g_graphics_thread;
std::atomic<bool> g_graphics_stop{false};

// Zero sizes and rates are refused along with null; the frame period divides by fpsNumerator, so a
// zero there would crash the loop.
bool valid(const StandinVideo* s) {
    return s && s->baseWidth && s->baseHeight && s->outputWidth && s->outputHeight && s->fpsNumerator &&
           s->fpsDenominator;
}

const char* format_name(int32_t format) { return get_video_format_name(static_cast<video_format>(format)); }

void log_spec(const char* what, const StandinVideo& s) {
    blog(LOG_INFO, "[standin] %s: base %ux%u output %ux%u @ %u/%u, %s, %s, %s range", what, s.baseWidth, s.baseHeight,
         s.outputWidth, s.outputHeight, s.fpsNumerator, s.fpsDenominator, format_name(s.format),
         get_video_colorspace_name(static_cast<video_colorspace>(s.colorspace)),
         s.range == VIDEO_RANGE_FULL ? "full" : "partial");
}

void graphics_thread_main() {
    Video& v = video();
    uint64_t due = now_ns();
    for (uint64_t n = 0; !g_graphics_stop; ++n) {
        const StandinVideo spec = v.spec();
        // Adding to the previous due time, not to the current time, keeps one late frame from
        // delaying the later ones. At 60/1 a period is 16,666,666 ns, the fraction being dropped.
        // The spec is read afresh each pass, so a reset changes the pace.
        due += 1'000'000'000ull * spec.fpsDenominator / spec.fpsNumerator;
        // Sleeps to about a millisecond short of the due time, then yields until it comes: with
        // 16.6 ms left it is Sleep(15), with 1.5 ms left Sleep(0).
        for (uint64_t now = now_ns(); now < due && !g_graphics_stop; now = now_ns())
            Sleep(static_cast<DWORD>((due - now) / 1'000'000 > 1 ? (due - now) / 1'000'000 - 1 : 0));
        if (g_graphics_stop) break;
        // Taken only after the wait, so other threads can enter graphics between frames, and held
        // until the encoders have been fed.
        std::lock_guard graphics(v.graphics);
        // The scheduled time, not the moment of rendering; set first so that callbacks asking for
        // the frame time get this frame's.
        v.frameTimeNs = due;
        render_main_texture(n);
        {
            // Lock order is graphics first, then this one. The mutex is not recursive, so a
            // callback must not add or remove callbacks.
            std::lock_guard lock(g_callbacks_mutex);
            for (auto& [callback, param] : g_rendered_callbacks) callback(param);
        }
        feed_encoders(n, due);
        v.framesRendered += 1;
    }
}

}  // namespace
}  // namespace standin

using namespace standin;

extern "C" {

void obs_enter_graphics(void) { video().graphics.lock(); }
void obs_leave_graphics(void) { video().graphics.unlock(); }

void obs_add_main_rendered_callback(void (*rendered)(void*), void* param) {
    std::lock_guard lock(g_callbacks_mutex);
    g_rendered_callbacks.emplace_back(rendered, param);
}

void obs_remove_main_rendered_callback(void (*rendered)(void*), void* param) {
    std::lock_guard lock(g_callbacks_mutex);
    // Function and param must both match, and duplicates go together. Waiting for the lock means
    // that a run in progress has finished before this returns.
    std::erase(g_rendered_callbacks, std::pair{rendered, param});
}

bool obs_get_video_info(struct obs_video_info* ovi) {
    if (!ovi || !video().device) return false;
    const StandinVideo s = video().spec();
    *ovi = {};
    ovi->graphics_module = "libobs-d3d11";
    ovi->fps_num = s.fpsNumerator;
    ovi->fps_den = s.fpsDenominator;
    ovi->base_width = s.baseWidth;
    ovi->base_height = s.baseHeight;
    ovi->output_width = s.outputWidth;
    ovi->output_height = s.outputHeight;
    ovi->output_format = static_cast<video_format>(s.format);
    ovi->gpu_conversion = true;
    ovi->colorspace = static_cast<video_colorspace>(s.colorspace);
    ovi->range = static_cast<video_range_type>(s.range);
    ovi->scale_type = OBS_SCALE_BICUBIC;
    return true;
}

// The handle is the Video object's own address, which is_view_mix compares against to tell the
// main video from a view's mix.
video_t* obs_get_video(void) { return video().device ? reinterpret_cast<video_t*>(&video()) : nullptr; }
uint64_t obs_get_video_frame_time(void) { return video().frameTimeNs; }
bool obs_nv12_tex_active(void) { return nv12_textures(video().spec()); }

// --- harness ---------------------------------------------------------------

bool qz_standin_startup(const StandinVideo* spec) {
    Video& v = video();
    if (!valid(spec)) return false;
    v.set_spec(*spec);
    // OBS's own textures: the fault seam is for the module's.
    qz::backend::standin_texture_faults_spare_this_module();
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                         nullptr, 0, D3D11_SDK_VERSION, &v.device, nullptr, &v.context);
    if (FAILED(hr)) {
        blog(LOG_ERROR, "[standin] D3D11CreateDevice failed: 0x%08lX", static_cast<unsigned long>(hr));
        return false;
    }
    log_spec("video", *spec);
    // Fills the collection only if it is empty, so its sources keep the canvas size of the first
    // startup, even after a video reset.
    make_collection(spec->baseWidth, spec->baseHeight);
    return true;
}

int32_t qz_standin_video_reset(const StandinVideo* spec) {
    if (!valid(spec)) return OBS_VIDEO_INVALID_PARAM;
    if (any_output_active()) {
        blog(LOG_WARNING, "[standin] video reset refused: an output is active");
        return OBS_VIDEO_CURRENTLY_ACTIVE;
    }
    // Waits out the frame being rendered; the next one remakes the main texture if its size or
    // format has changed.
    std::lock_guard graphics(video().graphics);
    video().set_spec(*spec);
    log_spec("video reset", *spec);
    return OBS_VIDEO_SUCCESS;
}

void qz_standin_video_start() {
    if (g_graphics_thread.joinable()) return;
    // Cleared before the thread starts, or a restart after a stop would leave the loop at once.
    g_graphics_stop = false;
    g_graphics_thread = std::thread(graphics_thread_main);
}

void qz_standin_video_stop() {
    g_graphics_stop = true;
    // The caller must not hold the graphics lock here, since the thread may need it to finish its
    // last frame.
    if (g_graphics_thread.joinable()) g_graphics_thread.join();
}

void qz_standin_shutdown() {
    // The thread goes first because it uses the textures, context and device released below.
    qz_standin_video_stop();
    release_encoding();
    {
        std::lock_guard graphics(video().graphics);
        release_scenes();
        release_graphics();
    }
    Video& v = video();
    v.context.Reset();
    v.device.Reset();
}

}  // extern "C"
