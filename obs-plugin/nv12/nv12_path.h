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
    void pass();
    void start_locked();
    void stop_locked();

    PluginFlags& flags_;
    TargetChannels& targets_;
    std::mutex mutex_;  // the NV12 path lock
    obs_encoder* encoder_ = nullptr;
    obs_output* output_ = nullptr;
    bool running_ = false;
    uint64_t noTextureRefusals_ = 0;  // passes that found OBS sharing no NV12 textures
};
