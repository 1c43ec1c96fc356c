/*
 * Renders a preview scene, a chosen scene or a single source through an OBS view of its own.
 * create() builds the view and keeps a source reference, render() draws it, follow() exchanges the
 * scene in preview mode, and release() undoes it all. Without a view the object stands for the
 * program output, and render() returns false. A mutex guards the shared state, so a view is not
 * destroyed while it is being drawn.
 */
#include "obs-plugin/view/output_view.h"

#include "obs-plugin/obs_api/obs_log.h"

namespace {

constexpr char kPrivateSceneName[] = "QZ RIVU selected source";

// Returns a new reference or null, and the caller has to release it. A stored uuid takes
// precedence, since it survives a renaming; the name is used just when there is none.
obs_source_t* selected_source(const OutputSelection& s, obs_source_t* follow) {
    if (s.type == OutputType::Preview) return follow ? obs_source_get_ref(follow) : nullptr;
    if (!s.sourceUuid.empty()) return obs_get_source_by_uuid(s.sourceUuid.c_str());
    return obs_get_source_by_name(s.sourceName.c_str());
}

bool usable(obs_source_t* source, OutputType type) {
    return source && !obs_source_removed(source) && (obs_source_get_output_flags(source) & OBS_SOURCE_VIDEO) &&
           (type != OutputType::Scene || obs_scene_from_source(source));
}

}  // namespace

bool OutputView::create(const OutputSelection& selection, obs_source_t* follow, const obs_video_info& ovi) {
    obs_source_t* source = selected_source(selection, follow);
    if (!usable(source, selection.type)) {
        // Releasing null does nothing, so this also covers a source that was not found.
        obs_source_release(source);
        return false;
    }
    std::lock_guard lock(mutex_);
    view_ = obs_view_create();
    if (!view_) {
        obs_source_release(source);
        return false;
    }
    kind_ = selection.type;
    canvasWidth_ = ovi.base_width;
    canvasHeight_ = ovi.base_height;
    if (kind_ == OutputType::Source) {
        // A single source may have any size, so it is put into a private scene that fits it to the
        // canvas. On 1920x1080, a 1280x1280 source is scaled to 1080x1080 and centred, with 420
        // free on either side.
        privateScene_ = obs_scene_create_private(kPrivateSceneName);
        obs_sceneitem_t* item = privateScene_ ? obs_scene_add(privateScene_, source) : nullptr;
        if (!item) {
            obs_scene_release(privateScene_);
            privateScene_ = nullptr;
            obs_view_destroy(view_);
            view_ = nullptr;
            kind_ = OutputType::Program;
            obs_source_release(source);
            return false;
        }
        obs_sceneitem_set_alignment(item, OBS_ALIGN_LEFT | OBS_ALIGN_TOP);
        obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_SCALE_INNER);
        obs_sceneitem_set_bounds_alignment(item, OBS_ALIGN_CENTER);
        const vec2 bounds{{{static_cast<float>(canvasWidth_), static_cast<float>(canvasHeight_)}}};
        obs_sceneitem_set_bounds(item, &bounds);
        obs_view_set_source(view_, 0, obs_scene_get_source(privateScene_));
    } else {
        obs_view_set_source(view_, 0, source);
    }
    const char* name = obs_source_get_name(source);
    const char* uuid = obs_source_get_uuid(source);
    LOG_SOURCE(LOG_INFO, "Started type=%d source='%s' uuid='%s' canvas=%ux%u output=%ux%u", static_cast<int>(kind_),
               name ? name : "", uuid ? uuid : "", canvasWidth_, canvasHeight_, ovi.output_width, ovi.output_height);
    // The reference from selected_source passes to shown_ here; release() or follow() gives it
    // back.
    shown_ = source;
    shownName_ = name ? name : "";
    return true;
}

void OutputView::release() {
    std::lock_guard lock(mutex_);
    if (view_) {
        // Empties the channel first, so the view drops its own reference before it is destroyed.
        obs_view_set_source(view_, 0, nullptr);
        obs_view_destroy(view_);
        view_ = nullptr;
    }
    obs_scene_release(privateScene_);
    privateScene_ = nullptr;
    obs_source_release(shown_);
    shown_ = nullptr;
    shownName_.clear();
    kind_ = OutputType::Program;
}

bool OutputView::is_program() {
    std::lock_guard lock(mutex_);
    return !view_;
}

bool OutputView::render() {
    std::lock_guard lock(mutex_);
    if (!view_) return false;
    gs_projection_push();
    gs_matrix_push();
    gs_matrix_identity();
    // Maps canvas pixels to the whole render target, whatever its size.
    gs_ortho(0.0f, static_cast<float>(canvasWidth_), 0.0f, static_cast<float>(canvasHeight_), -100.0f, 100.0f);
    gs_blend_state_push();
    gs_enable_blending(true);
    // Blending for premultiplied colour: 0.5 at alpha 0.5 over 0.2 gives 0.5 + 0.2 * 0.5 = 0.6.
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    obs_view_render(view_);
    gs_blend_state_pop();
    gs_matrix_pop();
    gs_projection_pop();
    return true;
}

void OutputView::follow(obs_source_t* scene) {
    std::lock_guard lock(mutex_);
    if (!view_ || kind_ != OutputType::Preview || !scene) return;
    // Comes with a reference, also when the scene is unchanged, hence the release at the end.
    obs_source_t* current = obs_view_get_source(view_, 0);
    if (current != scene) {
        obs_view_set_source(view_, 0, scene);
        obs_source_release(shown_);
        shown_ = obs_source_get_ref(scene);
        const char* name = obs_source_get_name(scene);
        shownName_ = name ? name : "";
    }
    obs_source_release(current);
}

bool OutputView::source_removed() {
    std::lock_guard lock(mutex_);
    return shown_ && obs_source_removed(shown_);
}

std::string OutputView::source_name() {
    std::lock_guard lock(mutex_);
    // Returned as a copy made under the lock, so a later follow() cannot change it.
    return shownName_;
}

obs_view_t* OutputView::view() {
    std::lock_guard lock(mutex_);
    return view_;
}
