/*
 * Converts RGB frames to NV12 through a backend and a set of stages that it tracks by serial.
 * prepare comes first, since the other steps do nothing until width_ is non-zero. dispatch either
 * issues the conversion at once or notes it in deferred_; complete_dispatch issues the noted one,
 * ends its query and flushes. read_nv12_output polls and copies out a completed stage, usually in
 * a later cycle.
 */
#include "filter/readback/rgb_to_nv12_pass.h"

#include <cwchar>

namespace qz::readback {

RgbToNv12Pass::RgbToNv12Pass(LogSink log, std::unique_ptr<Nv12PassBackend> backend)
    : log_(std::move(log)), backend_(std::move(backend)) {}

// deferred_ holds a plain pointer to a texture the intake owns, so it is cleared with the rest.
// The retry and log ticks survive, which keeps the 5 s pause in force when prepare calls this
// after a failure.
void RgbToNv12Pass::release_pass() noexcept {
    if (backend_) backend_->release();
    stages_.reset();
    issuedStage_ = -1;
    deferred_ = {};
    device_ = nullptr;
    width_ = height_ = 0;
    lastDispatchedSerial_ = lastDeliveredSerial_ = 0;
    dispatches_ = 0;
}

bool RgbToNv12Pass::prepare(ID3D11Device* device, ID3D11DeviceContext* context, uint32_t width, uint32_t height,
                            uint64_t nowMs) {
    if (set_up() && device_ == device && width_ == width && height_ == height) return true;
    // A failure at tick 10,000 blocks new attempts until 15,000. No older set-up lingers
    // meanwhile, because the failure path has released it.
    if (nowMs < retryAfterTick_) return false;
    release_pass();
    // Odd or empty sizes cannot carry NV12: the pass stays off, silently.
    if (width == 0 || height == 0 || width % 2 || height % 2 || !backend_) return false;
    const Nv12PassBackend::Created created = backend_->create(device, context, width, height);
    if (FAILED(created.hr)) {
        retryAfterTick_ = nowMs + kPassRetryMs;
        if (nowMs >= nextFailureLogTick_ && log_) {
            nextFailureLogTick_ = nowMs + kPassRetryMs;
            wchar_t line[1024];
            swprintf(line, 1024, L"RGB_TO_NV12 %ls initialization failed hr=0x%08X shader=%hs", backend_->engine(),
                     static_cast<unsigned>(created.hr),
                     created.compilerText.empty() ? "n/a" : created.compilerText.c_str());
            log_(line);
        }
        // create may have failed halfway, so whatever the backend already holds is released.
        release_pass();
        return false;
    }
    // The size is stored only after create succeeds, because a non-zero width_ is what set_up
    // reports.
    device_ = device;
    width_ = width;
    height_ = height;
    retryAfterTick_ = 0;
    enabledTick_ = nowMs;
    if (log_) {
        wchar_t line[256];
        swprintf(line, 256,
                 L"RGB_TO_NV12 %ls enabled size=%ux%u output=NV12 matrix=Rec709 range=limited "
                 L"transfer=preserve-source rgb-code-values=preserved chroma=center alpha=black-background staging=3",
                 backend_->engine(), width, height);
        log_(line);
    }
    return true;
}

void RgbToNv12Pass::poll() noexcept {
    stages_.poll([&](int k) { return backend_->query(k); }, lastDeliveredSerial_);
}

bool RgbToNv12Pass::dispatch(SharedTexture& shared, ID3D11Texture2D* rgbCopy, const PassColour& colour, uint64_t serial,
                             int64_t timestamp) {
    if (!set_up() || lastDispatchedSerial_ >= serial) return false;
    if (rgbCopy && backend_->prefers_staged_copy()) {
        // lastDispatchedSerial_ is not advanced yet; that happens in issued, once the backend has
        // accepted the staged copy.
        deferred_ = {rgbCopy, colour, serial, timestamp};
        return true;
    }
    poll();
    const int k = stages_.first_free();
    // With no free stage or a refused dispatch the frame is not converted, yet the result is true,
    // so complete_dispatch still runs and its flush pushes earlier work on.
    if (k >= 0 && backend_->dispatch(k, shared, colour)) issued(k, serial, timestamp);
    return true;
}

void RgbToNv12Pass::issued(int k, uint64_t serial, int64_t timestamp) noexcept {
    stages_.issue(k, serial, timestamp);
    issuedStage_ = k;
    lastDispatchedSerial_ = serial;
    ++dispatches_;
}

void RgbToNv12Pass::complete_dispatch() {
    if (!set_up()) return;
    if (deferred_.copy) {
        poll();
        const int k = stages_.first_free();
        if (k >= 0 && backend_->dispatch_staged(k, deferred_.copy, deferred_.colour))
            issued(k, deferred_.serial, deferred_.timestamp);
        deferred_ = {};
    }
    // The query is ended after the conversion commands, so its completion means that the stage
    // holds the whole frame.
    if (issuedStage_ >= 0) backend_->end_query(issuedStage_);
    issuedStage_ = -1;
    backend_->flush();
}

bool RgbToNv12Pass::read_nv12_output(uint8_t* dst, uint64_t byteCount, int64_t* timestamp, uint64_t nowMs) {
    // NV12 takes 3/2 bytes per pixel: 1920x1080 needs exactly 3,110,400 bytes.
    if (!set_up() || !dst || byteCount != uint64_t{width_} * height_ * 3 / 2) return false;
    poll();
    const int k = stages_.first_completed();
    if (k < 0) return false;
    const HRESULT hr = backend_->read(k, dst);
    // The stage is kept, so a later call can read it once the GPU has finished.
    if (hr == DXGI_ERROR_WAS_STILL_DRAWING) return false;
    if (FAILED(hr)) {
        stages_.free(k);
        if (nowMs >= nextFailureLogTick_ && log_) {
            nextFailureLogTick_ = nowMs + kPassRetryMs;
            wchar_t line[64];
            swprintf(line, 64, L"RGB_TO_NV12 readback Map failed hr=0x%08X", static_cast<unsigned>(hr));
            log_(line);
        }
        return false;
    }
    if (timestamp) *timestamp = stages_.stage(k).timestamp;
    // Later polls receive this serial, so it is recorded before the stage is given back.
    lastDeliveredSerial_ = stages_.stage(k).serial;
    stages_.free(k);
    return true;
}

}  // namespace qz::readback
