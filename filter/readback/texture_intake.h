#pragma once
// TextureIntake: the read-back owner's intake of an NV12 or YUY2 producer.
// It attaches to the camera's channel header of that format, opens the
// producer's shared texture on the producer's adapter, copies each new
// frame into a three-stage staging ring without ever waiting for the
// producer (keyed mutex tried with 0 ms), and copies the newest completed
// frame into a relay slot. A texture whose frame is in this process's
// memory (the Wine build's stand-in) is copied under the key straight into
// the slot instead. A failed open backs off (OpenBackoff) and is logged
// once per failure streak. Used only by the pump thread.
//
// Per pump cycle, while enabled:
//   attach_header();                    // every cycle
//   if (slot) read_frame(slot, bytes, &timestamp);
#include "filter/readback/intake_device.h"
#include "filter/readback/intake_header.h"
#include "filter/readback/open_backoff.h"
#include "filter/readback/staging_ring.h"
#include "channel/shared_texture.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <memory>

namespace qz::readback {

class TextureIntake {
public:
    // format: NV12 or YUY2.
    TextureIntake(uint32_t index, ChannelFormat format, LogSink log);
    ~TextureIntake();
    TextureIntake(const TextureIntake&) = delete;
    TextureIntake& operator=(const TextureIntake&) = delete;

    // The pump's configuration (fps 0 read as 60/1) and enabling.
    void configure(uint32_t width, uint32_t height, uint32_t fpsNumerator, uint32_t fpsDenominator) noexcept;
    void enable() noexcept { header_.enable(); }
    // Configuration reset, header detached, consumer request closed.
    void disable() noexcept;
    bool enabled() const noexcept { return header_.enabled(); }
    const IntakeConfig& config() const noexcept { return header_.config(); }

    // Ready: the header is attached and live (GPU objects are released when
    // it is mapped but not live).
    bool attach_header();
    // One read-back into a relay slot of byteCount bytes: attach again, open
    // or keep the texture, poll the ring, copy a new frame, read the newest
    // completed one. True when dst holds a frame not delivered before.
    bool read_frame(uint8_t* dst, uint64_t byteCount, int64_t* timestamp);
    // read_frame may have something to do: no texture open for the header's
    // generation yet, a serial not copied yet, or a copy in the ring not
    // delivered. Reads shared memory only (no kernel call): the pump asks
    // before it takes a relay slot and the producer's key.
    bool frame_pending() const noexcept;

    // The opened texture and its staging ring; the device stays for the
    // next open (a new texture generation).
    void release_texture() noexcept;
    // Texture, staging ring and device.
    void release_gpu() noexcept;
    void detach_header() noexcept;

    ChannelFormat format() const noexcept { return format_; }
    uint64_t texture_frame_bytes() const noexcept;
    const IntakeCounters& counters() const noexcept { return ring_.counters(); }
    uint32_t open_failures() const noexcept { return backoff_.failures(); }
    // Devices created on the producer's adapter so far.
    uint32_t devices_created() const noexcept { return device_.devices_created(); }
    // Tests: the GPU path (staging ring, queries, maps) even for a texture
    // whose frame is in memory, which is otherwise read straight into the
    // slot. Takes effect at the next texture open.
    void force_staging_ring(bool forced) noexcept { stagingRingForced_ = forced; }

private:
    bool open_shared_texture();
    bool open_now(const ChannelHeader& h, std::wstring& failure);
    void poll_staging_ring();
    void issue_staging_copy();
    bool read_ready_stage(uint8_t* dst, uint64_t byteCount, int64_t* timestamp);
    bool read_held_frame(uint8_t* dst, uint64_t byteCount, int64_t* timestamp);
    // issue_staging_copy's decision for the header's current frame.
    StagingRing::CopyPlan plan_copy();
    // Stage k's frame is in the slot: counters, header report, timestamp.
    void deliver_stage(int k, int64_t* timestamp);
    void lose_sync(const SyncResult& r);
    // Gives the producer its texture back (key 0); a failure is logged
    // when a frame was copied.
    void release_key(SharedTexture::Hold& hold, bool copied);
    void log(const std::wstring& line) const;
    const wchar_t* name() const noexcept;  // "NV12" / "YUY2"

    uint32_t index_;
    ChannelFormat format_;
    LogSink log_;
    IntakeHeader header_;
    IntakeDevice device_;
    std::unique_ptr<SharedTexture> texture_;
    std::array<StageGpu, kStageCount> stages_{};
    StagingRing ring_;
    OpenBackoff backoff_;
    int64_t openedGeneration_ = 0;
    uint32_t textureWidth_ = 0;  // video size of the open texture
    uint32_t textureHeight_ = 0;
    int64_t lastDeliveredTimestamp_ = 0;
    int64_t lastLatencyNs_ = 0;
    int64_t openQpc_ = 0;
    uint64_t deliveredAtOpen_ = 0;
    bool stagingRingForced_ = false;
};

}  // namespace qz::readback
