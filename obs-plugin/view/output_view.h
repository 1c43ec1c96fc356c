#pragma once
// What OBS renders for the cameras when it is not the program output: an
// obs_view showing the preview scene, a chosen scene, or one source in a
// private scene "QZ RIVU selected source" that scales it to fit the canvas
// (scale-inner, centred). Owner of the view, the private scene and the
// references to what they show. Everything here is guarded by one mutex,
// the view lock: the user-interface thread makes, follows and releases the
// view, OBS's graphics thread renders it, the NV12 path adds its video
// mix. The view's mix itself belongs to the NV12 path (Nv12Path).
#include "obs-plugin/core/plugin_settings.h"
#include "obs-plugin/obs_api/obs_api.h"

#include <mutex>
#include <string>

class OutputView {
public:
    OutputView() = default;
    OutputView(const OutputView&) = delete;
    OutputView& operator=(const OutputView&) = delete;

    // Start steps 6 to 8: a view for `selection` (Preview shows `follow`,
    // the scene the preview follows), at OBS's canvas size. False, with no
    // view, when the source is missing, removed, without video, not a scene
    // where one is wanted, or the view cannot be made.
    bool create(const OutputSelection& selection, obs_source_t* follow, const obs_video_info& ovi);

    // release_view, after the caller removed the view's mix: channel 0
    // emptied, the view destroyed, the private scene released.
    void release();

    // view_is_program: no view in use.
    bool is_program();

    // render_selected_view (graphics thread): the view over the canvas into
    // the current render target. False when no view is in use.
    bool render();

    // A Preview view follows `scene` (the studio-mode preview, else the
    // program scene).
    void follow(obs_source_t* scene);

    // Whether the shown scene or source has been removed by the user since
    // the view was made (graphics or user-interface thread).
    bool source_removed();
    // The removed source's name, for the log.
    std::string source_name();

    // The view for the NV12 path's mix (null for the program output); the
    // caller holds the NV12 path lock.
    obs_view_t* view();

private:
    std::mutex mutex_;  // the view lock
    OutputType kind_ = OutputType::Program;
    obs_view_t* view_ = nullptr;
    obs_scene_t* privateScene_ = nullptr;
    obs_source_t* shown_ = nullptr;  // a reference: the scene or source chosen
    std::string shownName_;
    uint32_t canvasWidth_ = 0, canvasHeight_ = 0;
};
