/*
 * Turns a hotkey press into a queued call of the stored action. Each callback gets the object
 * through its data pointer and hands press() a captureless lambda, which converts to a plain task
 * pointer; the wanted state is therefore fixed by the choice of lambda.
 */
#include "obs-plugin/ui/output_hotkeys.h"

#include "obs-plugin/obs_api/obs_log.h"

void OutputHotkeys::install(const PluginFlags& flags, Action action, const TextLookup& text) {
    flags_ = &flags;
    action_ = action;
    pair_ = obs_hotkey_pair_register_frontend("QZRivuOutput.Start", text("Hotkey.Start").c_str(), "QZRivuOutput.Stop",
                                              text("Hotkey.Stop").c_str(), on_start, on_stop, this, this);
    if (pair_ == OBS_INVALID_HOTKEY_PAIR_ID) LOG_CONTROL(LOG_WARNING, "The start and stop hotkeys were not registered");
}

void OutputHotkeys::remove() {
    if (pair_ != OBS_INVALID_HOTKEY_PAIR_ID) obs_hotkey_pair_unregister(pair_);
    pair_ = OBS_INVALID_HOTKEY_PAIR_ID;
}

bool OutputHotkeys::press(bool on, bool pressed, obs_task_t task) {
    // Releases and presses that would change nothing are declined: with the output running, Start
    // compares true with true and returns false, leaving the press to Stop.
    if (!pressed || flags_->active == on) return false;
    // The last argument, false, means the hotkey thread does not wait for the task.
    obs_queue_task(OBS_TASK_UI, task, this, false);
    return true;
}

bool OutputHotkeys::on_start(void* data, obs_hotkey_pair_id, obs_hotkey_t*, bool pressed) {
    return static_cast<OutputHotkeys*>(data)->press(
        true, pressed, [](void* self) { static_cast<OutputHotkeys*>(self)->action_(true); });
}

bool OutputHotkeys::on_stop(void* data, obs_hotkey_pair_id, obs_hotkey_t*, bool pressed) {
    return static_cast<OutputHotkeys*>(data)->press(
        false, pressed, [](void* self) { static_cast<OutputHotkeys*>(self)->action_(false); });
}
