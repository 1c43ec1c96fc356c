#pragma once
// Starting and stopping the output session: the plug-in becoming the
// producer of the selected cameras (set_output_active). User-interface
// thread only. A start takes the selected cameras' management gates (in
// ascending order, 2000 ms each) for its own duration, checks that each
// camera is enabled and free, locks OBS's output size and rate, and opens
// the cameras' channels; every failure releases what the attempt took and
// shows why. The session shows OBS's program output, or a view of the
// preview, a scene or a source (OutputView). An RGB32 session to camera 1
// also starts the Media Foundation camera's Publisher; a stop stops it,
// saying goodbye, before it enters OBS's graphics context (the stop waits
// for its thread).
#include "obs-plugin/core/plugin_flags.h"
#include "obs-plugin/core/settings_dialog_model.h"
#include "obs-plugin/native_mf/publisher.h"
#include "obs-plugin/nv12/nv12_path.h"
#include "obs-plugin/render/rgb32_renderer.h"
#include "obs-plugin/render/yuy2_renderer.h"
#include "obs-plugin/session/occupancy.h"
#include "obs-plugin/targets/target_channels.h"
#include "obs-plugin/view/output_view.h"

#include <atomic>

#include <functional>
#include <string>

class OutputSession {
public:
    using Warn = std::function<void(const std::string& text)>;

    OutputSession(PluginFlags& flags, TargetChannels& targets, qz_rivu::native_mf::Publisher& media_foundation,
                  Nv12Path& nv12, OutputView& view, Rgb32Renderer& rgb32, Yuy2Renderer& yuy2, TextLookup text,
                  Warn warn)
        : flags_(flags),
          targets_(targets),
          mediaFoundation_(media_foundation),
          nv12_(nv12),
          view_(view),
          rgb32_(rgb32),
          yuy2_(yuy2),
          text_(std::move(text)),
          warn_(std::move(warn)) {}

    // Starting while active or stopping while inactive does nothing.
    void set_output_active(bool on, const OutputSelection& selection);

    // any_target_occupied: false while active; otherwise whether a selected
    // camera is held by another producer (never holding a producer lease).
    bool any_target_occupied() const;

    // What the status line shows (its 250 ms poll): the output and who
    // holds its cameras; the occupied flag follows.
    OutputState poll_state();

    // lock_output_spec: OBS's output size and rate into the LockedSpec.
    bool lock_output_spec();

    // OBS exits: the output is flagged inactive, the NV12 path stops, the
    // cameras' textures go (headers Idle until unload closes them), the
    // view goes.
    void exit();
    // A Preview view follows OBS's preview (studio mode) or program scene.
    void follow_scene();
    // Graphics thread: true, once per session, when the scene or source
    // the view shows has been removed; then stop_for_gone_view belongs on
    // the user-interface thread.
    bool view_gone();
    void stop_for_gone_view();
    // Graphics thread: true, once, when OBS's output size or rate is no
    // longer the session's (OBS's video was reset while the output ran);
    // then restart_for_new_spec belongs on the user-interface thread,
    // which restarts the output at OBS's new size and rate.
    bool spec_changed();
    void restart_for_new_spec(const OutputSelection& selection);

private:
    void start(const OutputSelection& selection);
    void stop();
    void unavailable();
    // The frames end: flagged inactive, the NV12 path, the render targets,
    // the cameras' textures (with `close` every channel and the Media
    // Foundation camera, with goodbye) and the view gone.
    void end_frames(bool close);
    // release_view: the view's NV12 mix (under the NV12 path lock), then
    // the view.
    void release_view();
    void log_state(const char* what) const;
    // Whether OBS's program frames can reach the cameras in `transport`:
    // for NV12, OBS must share them as NV12 textures (said with a warning
    // when not); a colour the NV12 headers cannot say is warned about.
    bool program_frames_usable(Transport transport);

    PluginFlags& flags_;
    TargetChannels& targets_;
    qz_rivu::native_mf::Publisher& mediaFoundation_;
    Nv12Path& nv12_;
    OutputView& view_;
    Rgb32Renderer& rgb32_;
    Yuy2Renderer& yuy2_;
    TextLookup text_;
    Warn warn_;
    std::atomic<bool> viewGoneQueued_{false};
    std::atomic<bool> specChangeQueued_{false};
};
