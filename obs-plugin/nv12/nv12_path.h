#pragma once
// The NV12 path: while an NV12 output session runs and a camera has a live
// receiver, an encoder of the NV12 texture type and an output of the
// internal type exist and run; without receivers neither exists. Started
// and stopped by the plug-in's worker thread (10 ms passes); stopped also
// by OBS's exit and by the session's stop. Everything here is guarded by
// the NV12 path lock, taken before the output state lock.
#include "obs-plugin/core/plugin_flags.h"
#include "obs-plugin/targets/target_channels.h"

#include <windows.h>

#include <cstdint>
#include <mutex>

struct obs_encoder;
struct obs_output;
struct obs_video_info;

class Nv12Path {
public:
    Nv12Path(PluginFlags& flags, TargetChannels& targets) : flags_(flags), targets_(targets) {}
    Nv12Path(const Nv12Path&) = delete;
    Nv12Path& operator=(const Nv12Path&) = delete;

    // nv12_path_worker: passes every 10 ms until `stop_event` is set, then
    // stops the path. Never throws.
    void run_worker(HANDLE stop_event) noexcept;

    // stop_nv12_path under the NV12 path lock.
    void stop();

    bool running();

private:
    // Why the path did not start on a pass: each reason is logged the
    // first time in a row and every 600th pass.
    enum class StartRefusal { None, NoNv12Textures, SizeChanged, StartFailed };

    void pass();
    void start_locked();
    void stop_locked();
    bool refused(StartRefusal why);
    // The mix's colour into the NV12 headers, with a warning when they
    // cannot say it.
    void set_mix_color(const obs_video_info& ovi);

    PluginFlags& flags_;
    TargetChannels& targets_;
    std::mutex mutex_;  // the NV12 path lock
    obs_encoder* encoder_ = nullptr;
    obs_output* output_ = nullptr;
    bool running_ = false;
    StartRefusal lastRefusal_ = StartRefusal::None;
    uint64_t refusals_ = 0;                 // passes in a row refused for lastRefusal_
    const char* warnedMismatch_ = nullptr;  // the colour space last warned about
};
