#pragma once
// RgbIntake: the read-back owner's intake of an RGB32 producer. It attaches
// to the camera's RGB32 channel header, opens the producer's BGRA texture
// on the producer's adapter and, under one acquisition of the producer's
// key (tried with 0 ms), copies each new frame into a three-stage staging
// ring for the RGB32 relay (while RGB32 or ARGB32 is demanded) and into the
// NV12 pass (while NV12 is demanded). The ring and the pass exist only
// while their demand holds. RGB frames reach the relay bottom-up. Used only
// by the pump thread.
//
// Per pump cycle, while enabled:
//   attach_header();
//   read_rgb_frame(rgbSlot or nullptr, bytes, &ts);  // copies, dispatches, reads RGB
//   read_nv12_output(nv12Slot, bytes, &ts);          // with NV12 demand
#include "filter/readback/intake_device.h"
#include "filter/readback/intake_header.h"
#include "filter/readback/open_backoff.h"
#include "filter/readback/rgb_to_nv12_pass.h"
#include "filter/readback/staging_ring.h"
#include "channel/shared_texture.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <memory>

namespace qz::readback {

class RgbIntake {
public:
    RgbIntake(uint32_t index, LogSink log, std::unique_ptr<Nv12PassBackend> pass = make_nv12_pass_backend());
    ~RgbIntake();
    RgbIntake(const RgbIntake&) = delete;
    RgbIntake& operator=(const RgbIntake&) = delete;

    void configure(uint32_t width, uint32_t height, uint32_t fpsNumerator, uint32_t fpsDenominator) noexcept;
    void enable() noexcept { header_.enable(); }
    void disable() noexcept;
    bool enabled() const noexcept { return header_.enabled(); }
    const IntakeConfig& config() const noexcept { return header_.config(); }

    // The pump's demand flags: clearing RGB releases the staging ring,
    // clearing NV12 releases the pass.
    void set_demand(bool rgb, bool nv12) noexcept;
    bool rgb_demand() const noexcept { return rgbDemand_; }
    bool nv12_demand() const noexcept { return nv12Demand_; }

    // attach_header. A header that stops being live drops the texture and
    // what hangs on it (ring, pass) but keeps the device: the producer's
    // next texture is opened without making one again.
    bool attach_header();
    // A read-back group's follower: the header keeps showing a receiver at
    // the configured size and rate, nothing is read, and a device on the
    // producer's adapter (as the header names it) is kept ready, so that
    // becoming the group's reader only opens the texture.
    void follow();
    // One cycle: open the texture if needed, poll, copy a new frame under
    // the key, read the newest RGB copy into dst (bottom-up). Without dst
    // it still copies and dispatches, and returns false.
    bool read_rgb_frame(uint8_t* dst, uint64_t byteCount, int64_t* timestamp);
    // The newest completed NV12 frame into dst.
    bool read_nv12_output(uint8_t* dst, uint64_t byteCount, int64_t* timestamp);
    // An NV12 frame reached its relay while no RGB32 is read: the header
    // counts it.
    void report_nv12_frame(int64_t timestamp) noexcept;

    void release_texture() noexcept;
    void release_gpu() noexcept;
    void detach_header() noexcept;

    const IntakeCounters& counters() const noexcept { return ring_.counters(); }
    const RgbToNv12Pass& pass() const noexcept { return pass_; }
    uint32_t devices_created() const noexcept { return device_.devices_created(); }
    bool rgb_ring_exists() const noexcept { return static_cast<bool>(stages_[0].texture); }
    // Time the producer's key was held in the last acquisition (QPC ticks).
    int64_t last_key_hold_qpc() const noexcept { return lastKeyHoldQpc_; }

private:
    bool open_shared_texture();
    void release_texture_and_pass() noexcept;
    bool open_now(const ChannelHeader& h, std::wstring& failure);
    bool create_rgb_ring();
    void release_rgb_ring() noexcept;
    void poll_rgb_ring();
    void copy_under_key();
    bool read_ready_stage(uint8_t* dst, uint64_t byteCount, int64_t* timestamp);
    void log(const std::wstring& line) const;

    uint32_t index_;
    LogSink log_;
    bool rgbDemand_ = true;
    bool nv12Demand_ = false;
    IntakeHeader header_;
    IntakeDevice device_;
    std::unique_ptr<SharedTexture> texture_;
    std::array<StageGpu, kStageCount> stages_{};
    StagingRing ring_;
    OpenBackoff backoff_;
    RgbToNv12Pass pass_;
    int64_t openedGeneration_ = 0;
    uint32_t textureWidth_ = 0;
    uint32_t textureHeight_ = 0;
    uint64_t lastCopiedSerial_ = 0;
    int64_t lastCopiedTimestamp_ = 0;
    int64_t lastDeliveredTimestamp_ = 0;
    int64_t lastLatencyNs_ = 0;
    int64_t lastKeyHoldQpc_ = 0;
    uint64_t deviceRetryTick_ = 0;  // a follower's failed device: tried again after this
};

}  // namespace qz::readback
