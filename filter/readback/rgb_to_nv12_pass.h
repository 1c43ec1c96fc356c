#pragma once
// RgbToNv12Pass: the RGB32 intake's conversion of the producer's frames to
// NV12 for the NV12 relay, on the intake's device. It is set up for the
// producer's size (even and non-zero only) before the producer's key is
// taken: the compile happens once per process and every resource is
// created outside the key, so that only the copy and the dispatch run under
// it. A failed set-up is retried no sooner than 5 s later and logged at
// most once per 5 s. Used only by the pump thread.
//
// Per cycle of the intake, with NV12 demand and a new frame:
//   prepare(device, context, w, h, now);         // before the key
//   dispatch(shared, rgbCopy, colour, serial, ts); // under the key
//   complete_dispatch();                           // after the release
//   read_nv12_output(slot, bytes, &ts, now);      // into the relay
#include "filter/readback/intake_header.h"
#include "filter/readback/nv12_pass_backend.h"
#include "filter/readback/nv12_pass_stages.h"

#include <cstdint>
#include <memory>

namespace qz::readback {

inline constexpr uint64_t kPassRetryMs = 5000;

class RgbToNv12Pass {
public:
    explicit RgbToNv12Pass(LogSink log, std::unique_ptr<Nv12PassBackend> backend = make_nv12_pass_backend());
    ~RgbToNv12Pass() { release_pass(); }
    RgbToNv12Pass(const RgbToNv12Pass&) = delete;
    RgbToNv12Pass& operator=(const RgbToNv12Pass&) = delete;

    // Set up for this device and size unless it is already; true when set up.
    bool prepare(ID3D11Device* device, ID3D11DeviceContext* context, uint32_t width, uint32_t height, uint64_t nowMs);
    // While the key is held, for a frame newer than the last dispatched:
    // the copy and the conversion are issued (a backend that prefers it
    // takes the frame from rgbCopy, a staging copy of the same frame, in
    // complete_dispatch instead). True when dispatch was reached (then
    // complete_dispatch follows the release).
    bool dispatch(SharedTexture& shared, ID3D11Texture2D* rgbCopy, const PassColour& colour, uint64_t serial,
                  int64_t timestamp);
    // A deferred dispatch, the completion query and the flush, once the key
    // is released.
    void complete_dispatch();
    bool read_nv12_output(uint8_t* dst, uint64_t byteCount, int64_t* timestamp, uint64_t nowMs);
    // Every resource released; width, height, serials and the dispatch
    // count reset (the retry and log ticks stay).
    void release_pass() noexcept;

    bool set_up() const noexcept { return width_ != 0; }
    uint32_t width() const noexcept { return width_; }
    uint32_t height() const noexcept { return height_; }
    uint64_t dispatches() const noexcept { return dispatches_; }
    uint64_t retry_after() const noexcept { return retryAfterTick_; }

private:
    void poll() noexcept;
    void issued(int stage, uint64_t serial, int64_t timestamp) noexcept;

    LogSink log_;
    std::unique_ptr<Nv12PassBackend> backend_;
    int issuedStage_ = -1;  // dispatched under the key, its query not yet ended
    struct Deferred {
        ID3D11Texture2D* copy = nullptr;  // the intake's stage, alive until its next release
        PassColour colour;
        uint64_t serial = 0;
        int64_t timestamp = 0;
    } deferred_;
    PassStages stages_;
    const ID3D11Device* device_ = nullptr;  // identity only: the device the pass is set up on
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint64_t lastDispatchedSerial_ = 0;
    uint64_t lastDeliveredSerial_ = 0;
    uint64_t retryAfterTick_ = 0;
    uint64_t nextFailureLogTick_ = 0;
    uint64_t dispatches_ = 0;
    uint64_t enabledTick_ = 0;
};

}  // namespace qz::readback
