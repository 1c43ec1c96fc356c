#pragma once
// The NV12 path: while an NV12 output session runs and a camera has a live
// receiver, an encoder of the NV12 texture type and an output of the
// internal type exist and run; without receivers neither exists. The
// encoder takes OBS's main video, or, while the output shows a view, the
// view's own NV12 mix (BT.709, limited range, at the output size), which
// the path adds when it starts and removes when it stops. Started and
// stopped by the plug-in's worker thread (10 ms passes); stopped also by
// OBS's exit, by the session's stop and before the view goes. Everything
// here is guarded by the NV12 path lock, taken before the output state
// lock and the view lock.
#include "obs-plugin/core/plugin_flags.h"
#include "obs-plugin/targets/target_channels.h"
#include "obs-plugin/view/output_view.h"

#include <windows.h>

#include <cstdint>
#include <mutex>

struct obs_encoder;
struct obs_output;
struct obs_video_info;

class Nv12Path {
public:
    Nv12Path(PluginFlags& flags, TargetChannels& targets, OutputView& view)
        : flags_(flags), targets_(targets), view_(view) {}
    Nv12Path(const Nv12Path&) = delete;
    Nv12Path& operator=(const Nv12Path&) = delete;

    // nv12_path_worker: passes every 10 ms until `stop_event` is set, then
    // stops the path. Never throws.
    void run_worker(HANDLE stop_event) noexcept;

    // stop_nv12_path under the NV12 path lock.
    void stop();
    // Before the view goes: the path stopped when it runs on the view's mix.
    void release_view_mix();

    bool running();

private:
    // Why the path did not start on a pass: each reason is logged the
    // first time in a row and every 600th pass.
    enum class StartRefusal { None, NoNv12Textures, SizeChanged, NoViewMix, StartFailed };

    void pass();
    void start_locked();
    void stop_locked();
    bool refused(StartRefusal why);
    // The mix's colour into the NV12 headers, with a warning when they
    // cannot say it.
    void set_mix_color(const obs_video_info& ovi);
    // The video the encoder takes: OBS's main video, or the view's mix
    // (added here); null, said, when there is none. `ovi` becomes the
    // mix's settings.
    video_t* encoder_video(obs_video_info& ovi);

    PluginFlags& flags_;
    TargetChannels& targets_;
    OutputView& view_;
    obs_view_t* mixView_ = nullptr;  // the view whose mix the path added
    video_t* mix_ = nullptr;
    std::mutex mutex_;  // the NV12 path lock
    obs_encoder* encoder_ = nullptr;
    obs_output* output_ = nullptr;
    bool running_ = false;
    StartRefusal lastRefusal_ = StartRefusal::None;
    uint64_t refusals_ = 0;                 // passes in a row refused for lastRefusal_
    const char* warnedMismatch_ = nullptr;  // the colour space last warned about
};
