#include "obs-plugin/nv12/nv12_path.h"

#include "obs-plugin/core/nv12_timing.h"
#include "obs-plugin/nv12/nv12_encoder.h"
#include "obs-plugin/obs_api/obs_log.h"

#include <exception>

namespace {
constexpr DWORD kWorkerPassMs = 10;

void log_start_failure() { LOG_NV12(LOG_ERROR, "Failed to start internal texture output"); }
}  // namespace

void Nv12Path::run_worker(HANDLE stop_event) noexcept {
    for (;;) {
        const DWORD w = WaitForSingleObject(stop_event, kWorkerPassMs);
        try {
            if (w != WAIT_TIMEOUT) {
                stop();
                return;
            }
            pass();
        } catch (const std::exception& e) {
            LOG_NV12(LOG_ERROR, "Worker pass failed: %s", e.what());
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

void Nv12Path::start_locked() {
    // On a mix whose frames OBS does not share as NV12 textures, OBS would
    // hand the encoder CPU frames instead: the path waits for textures.
    if (!obs_nv12_tex_active()) {
        if (log_due(++noTextureRefusals_))
            LOG_NV12(LOG_ERROR, "OBS shares no NV12 textures (passes=%llu); texture path not started",
                     static_cast<unsigned long long>(noTextureRefusals_));
        return;
    }
    noTextureRefusals_ = 0;
    obs_data_t* settings = obs_data_create();
    encoder_ = obs_video_encoder_create(kNv12EncoderId, "QZLAB NV12 publisher", settings, nullptr);
    obs_data_release(settings);
    if (!encoder_) {
        log_start_failure();
        return;
    }
    obs_video_info ovi{};
    video_t* video = obs_get_video_info(&ovi) ? obs_get_video() : nullptr;
    if (!video) {
        stop_locked();
        log_start_failure();
        return;
    }
    obs_encoder_set_video(encoder_, video);
    if (const auto size = encoder_scaled_size(flags_.lockedSpec.load(), ovi.output_width, ovi.output_height))
        obs_encoder_set_scaled_size(encoder_, size->width, size->height);
    output_ = obs_output_create(kNv12OutputId, "QZLAB NV12 bridge output", nullptr, nullptr);
    if (!output_) {
        stop_locked();
        log_start_failure();
        return;
    }
    obs_output_set_video_encoder(output_, encoder_);
    flags_.timestampBase = 0;
    flags_.basePending = true;
    if (!obs_output_start(output_)) {
        stop_locked();
        log_start_failure();
        return;
    }
    running_ = true;
    LOG_NV12(LOG_INFO, "Consumer connected; exact OBS NV12 texture path started (encoder-active=%d %ux%u)",
             obs_encoder_active(encoder_) ? 1 : 0, obs_encoder_get_width(encoder_), obs_encoder_get_height(encoder_));
}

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
    running_ = false;
    targets_.stop_textures(flags_.active ? "encoder-session-stop" : "session-stop");
}

void Nv12Path::stop() {
    std::lock_guard lock(mutex_);
    stop_locked();
}

bool Nv12Path::running() {
    std::lock_guard lock(mutex_);
    return running_;
}
