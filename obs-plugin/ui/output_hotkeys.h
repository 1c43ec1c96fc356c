#pragma once
// The output's start/stop hotkey pair, registered with OBS's front end
// (listed in OBS's hotkey settings). OBS calls it on its hotkey thread: a
// press there only queues the start or the stop to OBS's user-interface
// thread, where `action` runs.
#include "obs-plugin/core/locale_text.h"
#include "obs-plugin/core/plugin_flags.h"
#include "obs-plugin/obs_api/obs_api.h"

class OutputHotkeys {
public:
    using Action = void (*)(bool on);

    void install(const PluginFlags& flags, Action action, const TextLookup& text);
    void remove();

private:
    static bool on_start(void* data, obs_hotkey_pair_id, obs_hotkey_t*, bool pressed);
    static bool on_stop(void* data, obs_hotkey_pair_id, obs_hotkey_t*, bool pressed);
    // Hotkey thread: queues `task` when the output is not yet as `on` says.
    bool press(bool on, bool pressed, obs_task_t task);

    const PluginFlags* flags_ = nullptr;
    Action action_ = nullptr;
    obs_hotkey_pair_id pair_ = OBS_INVALID_HOTKEY_PAIR_ID;
};
