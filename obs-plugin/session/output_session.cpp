/*
 * Starts and stops the camera output and watches for events that must end or restart it. start
 * takes the cameras' gates, checks each camera, locks OBS's size and rate, makes the view, opens
 * the targets, and only then sets flags_.active, which the render callbacks test on each frame.
 * stop clears that flag first and then takes the parts down. view_gone and spec_changed merely
 * report, at most once per session; the stop or restart that answers them is a separate call.
 */
#include "obs-plugin/session/output_session.h"

#include "channel/gates.h"
#include "channel/settings/instance_settings.h"
#include "channel/win32/utf8.h"
#include "obs-plugin/core/fanout_rules.h"
#include "obs-plugin/nv12/mix_color.h"
#include "obs-plugin/obs_api/obs_log.h"

#include <vector>

namespace {
constexpr uint32_t kGateTimeoutMs = 2000;

// An OBS source reference, released with its owner.
class SourceRef {
public:
    SourceRef() = default;
    explicit SourceRef(obs_source_t* source) : source_(source) {}
    ~SourceRef() { obs_source_release(source_); }
    SourceRef(const SourceRef&) = delete;
    // Swapping hands the old source to the temporary, so `follow = SourceRef()` releases the scene
    // at the end of that statement.
    SourceRef& operator=(SourceRef&& other) noexcept {
        std::swap(source_, other.source_);
        return *this;
    }
    obs_source_t* get() const { return source_; }

private:
    obs_source_t* source_ = nullptr;
};

}  // namespace

bool OutputSession::any_target_occupied() const {
    // While the output runs, this session itself holds the cameras, so the test would say nothing
    // about other producers.
    if (flags_.active) return false;
    const uint32_t mask = flags_.targetMask;
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i)
        if ((mask >> i & 1u) && instance_busy(i, LeaseTest::Event)) return true;
    return false;
}

OutputState OutputSession::poll_state() {
    OutputState s;
    s.active = flags_.active;
    s.transport = flags_.transport;
    s.occupied = any_target_occupied();
    flags_.occupied = s.occupied;
    const uint32_t mask = flags_.targetMask;
    if (s.occupied) {
        // A fresh snapshot: if the holder leaves after the test above, the names can be empty
        // although occupied is true.
        s.busyNames = busy_device_names(mask, LeaseTest::Event);
        s.occupiedText = occupied_text(mask, text_, LeaseTest::Event);
    }
    s.deviceNames = selected_device_names(mask);
    return s;
}

bool OutputSession::lock_output_spec() {
    obs_video_info ovi{};
    if (!obs_get_video_info(&ovi) || !ovi.output_width || !ovi.output_height || !ovi.fps_num || !ovi.fps_den)
        return false;
    // Zero sizes and rates were refused above, so a stored spec has four nonzero values. The rate
    // stays a fraction: 30000/1001 is not rounded to 29.97.
    flags_.lockedSpec.store({ovi.output_width, ovi.output_height, ovi.fps_num, ovi.fps_den});
    LOG_CONTROL(LOG_INFO, "Locked OBS output format for this session: %ux%u @ %u/%u fps", ovi.output_width,
                ovi.output_height, ovi.fps_num, ovi.fps_den);
    return true;
}

bool OutputSession::program_frames_usable(Transport transport) {
    if (transport != Transport::NV12) return true;
    obs_video_info ovi{};
    if (!obs_get_video_info(&ovi)) return false;
    // OBS shares its program frames as NV12 textures only when its own
    // output format is NV12: with any other, no frame would ever come.
    if (!obs_nv12_tex_active()) {
        warn_(expand_text(text_("Output.Nv12FormatUnsupported"), {get_video_format_name(ovi.output_format)}));
        return false;
    }
    const MixColor color = nv12_mix_color(ovi.colorspace, ovi.range);
    // A colour mismatch only warns, since frames still arrive; the format test above refuses
    // because none would.
    if (color.mismatch)
        LOG_CONTROL(LOG_WARNING,
                    "OBS's colour space is %s: the cameras' NV12 headers can only say Rec. 709, so receivers may show "
                    "shifted colours (choose Rec. 709 in OBS's advanced video settings)",
                    color.mismatch);
    return true;
}

void OutputSession::set_output_active(bool on, const OutputSelection& selection) {
    // Asking for the present state does nothing, so a new selection passed while the output is on
    // has no effect.
    if (on == flags_.active) return;
    if (on)
        start(selection);
    else
        stop();
}

void OutputSession::start(const OutputSelection& selection) {
    const uint32_t mask = flags_.targetMask;
    if (mask == 0) {
        warn_(text_("Settings.TargetsEmpty"));
        return;
    }
    const Transport transport = flags_.transport;
    // Gates in ascending camera order, held until the end of the start.
    std::vector<qz::MutexHolder> gates;
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i) {
        if (!(mask >> i & 1u)) continue;
        // The fixed order prevents deadlock: starts for masks 0b011 and 0b110 cannot each hold a
        // gate the other waits for. The timeout applies to each gate, so three contested cameras
        // can take nearly 6 seconds. An early return releases the gates taken so far.
        gates.push_back(qz::acquire_management_gate(i, kGateTimeoutMs));
        if (!gates.back().owned()) {
            warn_(text_("Settings.TargetsBusy"));
            return;
        }
    }
    const qz::InstanceSettings settings = qz::read_instance_settings();
    for (uint32_t k = 0; k < qz::kMaxInstances; ++k) {
        if (!(mask >> k & 1u)) continue;
        const std::string name = qz::to_utf8(qz::instance_display_name(settings, k));
        if (!qz::instance_enabled(settings, k)) {
            warn_(expand_text(text_("Settings.TargetUnavailable"), {name}));
            return;
        }
        // Uses the default Probe test, which is allowed because this camera's gate is held.
        if (instance_busy(k)) {
            warn_(expand_text(text_("Settings.GroupOccupied"), {name, occupied_text(mask, text_)}));
            return;
        }
    }
    // The front end returns a new reference, which SourceRef gives back on each early return
    // below. In studio mode the followed scene is the preview's, not the program's.
    SourceRef follow(obs_frontend_preview_program_mode_active() ? obs_frontend_get_current_preview_scene()
                                                                : obs_frontend_get_current_scene());
    obs_video_info ovi{};
    if (!obs_get_video_info(&ovi) || !lock_output_spec()) {
        unavailable();
        return;
    }
    const LockedSpec spec = flags_.lockedSpec.load();
    // A YUY2 texel holds two pixels: an odd width has no YUY2 frame the
    // cameras accept.
    if (transport == Transport::YUY2 && spec.width % 2 != 0) {
        // From here on, each failing exit clears the locked spec, so none outlives a refused
        // start. With a width of 1919, half would be 959 texels, which hold only 1918 pixels.
        flags_.lockedSpec.clear();
        warn_(expand_text(text_("Output.Yuy2OddWidth"), {std::to_string(spec.width)}));
        return;
    }
    // A view is not held to OBS's own output format, because the NV12 path gives it a mix of its
    // own.
    if (selection.type == OutputType::Program && !program_frames_usable(transport)) {
        flags_.lockedSpec.clear();
        return;
    }
    release_view();
    if (selection.type != OutputType::Program && !view_.create(selection, follow.get(), ovi)) {
        LOG_SOURCE(LOG_WARNING, "type=%d source='%s' uuid='%s' is not available", static_cast<int>(selection.type),
                   selection.sourceName.c_str(), selection.sourceUuid.c_str());
        unavailable();
        return;
    }
    follow = SourceRef();
    if (!targets_.open(mask,
                       {session_format(transport), spec.width, spec.height, spec.fpsNumerator, spec.fpsDenominator})) {
        // The Media Foundation camera has not started yet, so only the view and the spec need
        // undoing.
        release_view();
        flags_.lockedSpec.clear();
        warn_(text_("Settings.TargetsBusy"));
        return;
    }
    const qz_rivu::native_mf::MediaFoundationSpec mf{spec.width, spec.height, spec.fpsNumerator, spec.fpsDenominator};
    if (qz_rivu::native_mf::media_foundation_wanted(transport == Transport::RGB32, mask, mf) &&
        !mediaFoundation_.start(mf))
        mediaFoundation_.stop(false);  // the cameras run without it
    // Reset before active is set: while that is false, view_gone and spec_changed return early and
    // cannot use up the new session's one report.
    viewGoneQueued_ = false;
    specChangeQueued_ = false;
    // Set once the view and the targets are ready, because the render callbacks may draw from this
    // moment. The gates are let go only afterwards, so the cameras are already open when another
    // start gets in.
    flags_.active = true;
    gates.clear();
    flags_.occupied = false;
    log_state("Started");
}

void OutputSession::unavailable() {
    flags_.lockedSpec.clear();
    warn_(text_("Output.Unavailable"));
}

// The path's encoder may be taking frames from the view's mix, so it has to let go before the view
// is released. start also calls this, to clear a view left from before.
void OutputSession::release_view() {
    nv12_.release_view_mix();
    view_.release();
}

// `close` separates a session's stop from OBS's exit: when false, mediaFoundation_ is not stopped
// here and the targets only drop their textures.
void OutputSession::end_frames(bool close) {
    // Cleared first, so a render callback arriving during the teardown gets Off from frame_step
    // and does not make its resources again.
    flags_.active = false;
    nv12_.stop();
    // Its thread is joined: never inside the graphics context, where OBS's
    // rendering would wait for it.
    if (close) mediaFoundation_.stop(true);
    // Textures on OBS's device go inside its graphics context.
    obs_enter_graphics();
    // Holding the graphics context keeps the render callbacks out, so no target goes in mid-frame.
    // Both renderers are told, whichever transport ran; the one without resources has nothing to
    // free.
    rgb32_.destroy();
    yuy2_.destroy();
    if (close)
        targets_.release(true);
    else
        targets_.stop_textures("session-stop");
    obs_leave_graphics();
    release_view();
}

void OutputSession::stop() {
    end_frames(true);
    // Follows end_frames, because a callback that had already passed the active test may still
    // load the spec until the graphics context has been taken.
    flags_.lockedSpec.clear();
    flags_.occupied = false;
    log_state("Stopped");
}

void OutputSession::exit() { end_frames(false); }

void OutputSession::follow_scene() {
    SourceRef scene(obs_frontend_preview_program_mode_active() ? obs_frontend_get_current_preview_scene()
                                                               : obs_frontend_get_current_scene());
    view_.follow(scene.get());
}

// The order of the tests matters: the flag is set only if the view has really gone during a
// session. exchange returns the old value, so the first call gets true and later ones false until
// the next start.
bool OutputSession::view_gone() { return flags_.active && view_.source_removed() && !viewGoneQueued_.exchange(true); }

void OutputSession::stop_for_gone_view() {
    // The output may have been stopped since view_gone reported; then there is nothing to stop and
    // no message is due.
    if (!flags_.active) return;
    LOG_SOURCE(LOG_WARNING, "'%s' was removed: the output stops", view_.source_name().c_str());
    stop();
    warn_(text_("Output.Unavailable"));
}

bool OutputSession::spec_changed() {
    if (!flags_.active || specChangeQueued_) return false;
    obs_video_info ovi{};
    if (!obs_get_video_info(&ovi)) return false;
    const LockedSpec now{ovi.output_width, ovi.output_height, ovi.fps_num, ovi.fps_den};
    // With 1920x1080 locked and OBS now at 1280x720, the first call returns true and later ones
    // false, so one change queues one restart.
    return now != flags_.lockedSpec.load() && !specChangeQueued_.exchange(true);
}

void OutputSession::restart_for_new_spec(const OutputSelection& selection) {
    obs_video_info ovi{};
    // Copied before stop() clears the locked spec, so the log line can still give the old size.
    const LockedSpec was = flags_.lockedSpec.load();
    if (!flags_.active || !obs_get_video_info(&ovi)) return;
    LOG_CONTROL(LOG_WARNING,
                "OBS's output changed from %ux%u @ %u/%u to %ux%u @ %u/%u fps while the cameras ran: the output "
                "restarts at the new size",
                was.width, was.height, was.fpsNumerator, was.fpsDenominator, ovi.output_width, ovi.output_height,
                ovi.fps_num, ovi.fps_den);
    stop();
    // Goes through all the checks again and may refuse, for example an odd new width in YUY2; the
    // output then stays off.
    start(selection);
}

void OutputSession::log_state(const char* what) const {
    const uint32_t mask = flags_.targetMask;
    // The mask is printed in hex, one bit per camera: cameras 0 and 2 give 0x5.
    LOG_CONTROL(LOG_INFO, "%s transport=%s target-mask=0x%X devices='%s'", what, transport_text(flags_.transport), mask,
                selected_device_names(mask).c_str());
}
