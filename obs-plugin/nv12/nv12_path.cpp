/*
 * Runs the OBS encoder and output that feed the cameras for as long as the texture path is wanted.
 * A worker polls: each pass takes the mutex, clears away an output that OBS has ended, and then
 * starts or stops the path to match nv12_path_wanted. Starting picks a video mix, builds the
 * encoder and output on it and resets the timestamp base; stopping undoes whatever exists, so it
 * also cleans up a start that failed halfway. The methods ending in _locked expect the caller to
 * hold mutex_, while stop, release_view_mix and running take it themselves.
 */
#include "obs-plugin/nv12/nv12_path.h"

#include "obs-plugin/core/nv12_timing.h"
#include "obs-plugin/nv12/mix_color.h"
#include "obs-plugin/nv12/nv12_encoder.h"
#include "obs-plugin/obs_api/obs_log.h"

#include <exception>

namespace {
constexpr DWORD kWorkerPassMs = 10;
}  // namespace

void Nv12Path::run_worker(HANDLE stop_event) noexcept {
    for (;;) {
        // The wait is both the pause between passes and the stop signal, so a stop request does
        // not have to sit out the interval.
        const DWORD w = WaitForSingleObject(stop_event, kWorkerPassMs);
        try {
            // A failed wait also ends the worker. It returns at once, so treating it like a
            // timeout would make the loop spin.
            if (w != WAIT_TIMEOUT) {
                stop();
                return;
            }
            pass();
        } catch (const std::exception& e) {
            LOG_NV12(LOG_ERROR, "Worker pass failed: %s", e.what());
            // Reached when stop() itself threw: the worker still ends. After a failed pass it
            // carries on with the next one.
            if (w != WAIT_TIMEOUT) return;
        }
    }
}

void Nv12Path::pass() {
    std::lock_guard lock(mutex_);
    // OBS stops an output by itself (an encoder error, a lost device): the
    // path is taken down so that the next pass can start it again.
    if (running_ && output_ && !obs_output_active(output_)) {
        LOG_NV12(LOG_WARNING, "OBS stopped the texture output; restarting the path");
        // This clears running_, so if the path is still wanted, the check below starts it again
        // within the same pass.
        stop_locked();
    }
    const bool wanted =
        nv12_path_wanted(flags_.consumerStartupEnabled, flags_.active, flags_.transport, targets_.live_receiver_mask());
    if (wanted && !running_) {
        start_locked();
    } else if (!wanted && running_) {
        stop_locked();
        LOG_NV12(LOG_INFO, "Consumer disconnected; texture path stopped");
    }
}

// Counts repeats of one reason and lets log_due choose which to log, as a lasting failure comes
// back with every pass. A new reason starts again at 1. Callers must call this before printing
// refusals_.
bool Nv12Path::refused(StartRefusal why) {
    if (why != lastRefusal_) {
        lastRefusal_ = why;
        refusals_ = 0;
    }
    return log_due(++refusals_);
}

void Nv12Path::start_locked() {
    obs_video_info ovi{};
    if (!obs_get_video_info(&ovi)) {
        if (refused(StartRefusal::StartFailed))
            LOG_NV12(LOG_ERROR, "Failed to start internal texture output: no OBS video (attempts=%llu)",
                     static_cast<unsigned long long>(refusals_));
        return;
    }
    const LockedSpec locked = flags_.lockedSpec.load();
    // May rewrite ovi to describe the view's mix, so the size and colour taken from ovi further
    // down are those of the mix in use. On null the refusal has already been counted.
    video_t* video = encoder_video(ovi);
    if (!video) return;
    obs_data_t* settings = obs_data_create();
    encoder_ = obs_video_encoder_create(kNv12EncoderId, "QZLAB NV12 publisher", settings, nullptr);
    obs_data_release(settings);
    if (encoder_) {
        obs_encoder_set_video(encoder_, video);
        if (const auto size = encoder_scaled_size(locked, ovi.output_width, ovi.output_height))
            obs_encoder_set_scaled_size(encoder_, size->width, size->height);
        output_ = obs_output_create(kNv12OutputId, "QZLAB NV12 bridge output", nullptr, nullptr);
    }
    if (output_) {
        obs_output_set_video_encoder(output_, encoder_);
        // Must come before obs_output_start: frames can reach the encoder's thread before that
        // call returns, and they settle a new base when they find zero.
        flags_.timestampBase = 0;
        flags_.basePending = true;
    }
    // output_ is also null when the encoder could not be created. stop_locked then releases what
    // was made, a view mix included, and the next pass tries again while the path is wanted.
    if (!output_ || !obs_output_start(output_)) {
        stop_locked();
        if (refused(StartRefusal::StartFailed))
            LOG_NV12(LOG_ERROR, "Failed to start internal texture output (attempts=%llu)",
                     static_cast<unsigned long long>(refusals_));
        return;
    }
    lastRefusal_ = StartRefusal::None;
    refusals_ = 0;
    running_ = true;
    set_mix_color(ovi);
    LOG_NV12(LOG_INFO, "Consumer connected; exact OBS NV12 texture path started (encoder-active=%d %ux%u)",
             obs_encoder_active(encoder_) ? 1 : 0, obs_encoder_get_width(encoder_), obs_encoder_get_height(encoder_));
}

video_t* Nv12Path::encoder_video(obs_video_info& ovi) {
    const LockedSpec locked = flags_.lockedSpec.load();
    obs_view_t* view = view_.view();
    if (!view) {
        // On a mix whose frames OBS does not share as NV12 textures
        // (another output format), OBS would hand the encoder CPU frames
        // instead: the path waits for textures.
        if (!obs_nv12_tex_active()) {
            if (refused(StartRefusal::NoNv12Textures))
                LOG_NV12(LOG_ERROR, "OBS shares no NV12 textures (format %s, passes=%llu); texture path not started",
                         get_video_format_name(ovi.output_format), static_cast<unsigned long long>(refusals_));
            return nullptr;
        }
        // OBS's output size changed since the session started (between two
        // runs of the path): its textures would not fit the cameras' headers.
        if (ovi.output_width != locked.width || ovi.output_height != locked.height) {
            if (refused(StartRefusal::SizeChanged))
                LOG_NV12(LOG_ERROR,
                         "OBS's output is %ux%u now, the cameras were started at %ux%u (passes=%llu); texture path "
                         "not started: stop and start the output",
                         ovi.output_width, ovi.output_height, locked.width, locked.height,
                         static_cast<unsigned long long>(refusals_));
            return nullptr;
        }
        return obs_get_video();
    }
    // The view's own mix: NV12 on the GPU, BT.709 limited, at the session's size.
    ovi.output_format = VIDEO_FORMAT_NV12;
    ovi.colorspace = VIDEO_CS_709;
    ovi.range = VIDEO_RANGE_PARTIAL;
    ovi.gpu_conversion = true;
    ovi.output_width = locked.width;
    ovi.output_height = locked.height;
    obs_enter_graphics();
    // Asking about the GPU needs OBS's graphics context, hence the enter and leave around it.
    const bool nv12 = gs_nv12_available();
    obs_leave_graphics();
    if (!mix_ && nv12) {
        mix_ = obs_view_add2(view, &ovi);
        // Remembered so that the mix is removed from the view it was added to, even if view_
        // returns another one by then.
        mixView_ = mix_ ? view : nullptr;
    }
    if (!mix_) {
        if (refused(StartRefusal::NoViewMix))
            LOG_NV12(LOG_ERROR, "The view has no NV12 video mix (%s; passes=%llu); texture path not started",
                     nv12 ? "OBS made none" : "the GPU has no NV12 textures",
                     static_cast<unsigned long long>(refusals_));
        return nullptr;
    }
    return mix_;
}

void Nv12Path::set_mix_color(const obs_video_info& ovi) {
    const MixColor color = nv12_mix_color(ovi.colorspace, ovi.range);
    targets_.set_color(color.header);
    // Said once per colour space the headers cannot describe.
    if (color.mismatch && color.mismatch != warnedMismatch_)
        LOG_NV12(LOG_WARNING,
                 "OBS's colour space is %s: the cameras' NV12 headers say Rec. 709, so receivers may show shifted "
                 "colours (choose Rec. 709 in OBS's advanced video settings)",
                 color.mismatch);
    // A mix the headers can describe stores null here, so a later return to Rec. 601 warns again.
    // The test above compares pointers, not text.
    warnedMismatch_ = color.mismatch;
}

// Takes things down in reverse order of use: the output stops before its encoder is released, and
// the encoder goes before the mix it reads from. Each step checks for null, so calling this twice,
// or after a partial start, does no harm.
void Nv12Path::stop_locked() {
    flags_.basePending = false;
    flags_.timestampBase = 0;
    if (output_) {
        obs_output_stop(output_);
        obs_output_release(output_);
        output_ = nullptr;
    }
    if (encoder_) {
        obs_encoder_release(encoder_);
        encoder_ = nullptr;
    }
    if (mix_) {
        obs_view_remove(mixView_);
        mix_ = nullptr;
        mixView_ = nullptr;
    }
    running_ = false;
    targets_.stop_textures(flags_.active ? "encoder-session-stop" : "session-stop");
}

void Nv12Path::stop() {
    std::lock_guard lock(mutex_);
    stop_locked();
}

void Nv12Path::release_view_mix() {
    std::lock_guard lock(mutex_);
    // A path running on OBS's main mix has no mix_ and is left alone. One that was on the view is
    // started again by a later pass if still wanted.
    if (mix_) stop_locked();
}

bool Nv12Path::running() {
    // May wait for a pass that is just starting or stopping the path, since the worker holds the
    // mutex throughout.
    std::lock_guard lock(mutex_);
    return running_;
}
