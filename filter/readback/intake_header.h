#pragma once
// An intake's read-write view of one of its camera's channel headers and
// its consumer request block, and the lifecycle the intakes share: the
// pump configures and enables an intake, every cycle attaches it again,
// and disabling detaches it. Attached, it announces the receiver
// (consumers, heartbeat, requested size and rate) and reports what it read
// (frame count, timestamp, latency). A header that is missing or not the
// camera's own for this format is never written. Used only by the pump
// thread.
#include "filter/demand/consumer_request_writer.h"
#include "filter/log/log_sink.h"
#include "filter/readback/intake_frames.h"
#include "channel/channel_header_mapping.h"

#include <cstdint>

namespace qz::readback {

struct IntakeConfig {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fpsNumerator = 60;
    uint32_t fpsDenominator = 1;
};

class IntakeHeader {
public:
    IntakeHeader(uint32_t index, ChannelFormat format, LogSink log);
    ~IntakeHeader() { close(); }
    IntakeHeader(const IntakeHeader&) = delete;
    IntakeHeader& operator=(const IntakeHeader&) = delete;

    // The pump's configuration (fps 0 read as 60/1) and enabling.
    void configure(uint32_t width, uint32_t height, uint32_t fpsNumerator, uint32_t fpsDenominator) noexcept;
    void enable() noexcept { enabled_ = true; }
    bool enabled() const noexcept { return enabled_; }
    const IntakeConfig& config() const noexcept { return config_; }

    enum class Attach { NotReady, Ready, Dropped };
    // attach_header without its GPU part, while enabled: publishes the
    // consumer request, maps the header (logging the first attach),
    // refreshes the consumer fields. Ready when the header is live; Dropped
    // when it is mapped and valid but not live.
    Attach attach();
    // attach_header: true when Ready; on Dropped the intake's GPU objects
    // go (release_gpu()).
    template <class ReleaseGpu>
    bool attach_live(ReleaseGpu&& release_gpu) {
        const Attach a = attach();
        if (a == Attach::Dropped) release_gpu();
        return a == Attach::Ready;
    }
    // consumers := 0 when attached; unmaps. The request stays open.
    void detach() noexcept;
    // detach and the consumer request closed.
    void close() noexcept;
    // Disabled, configuration reset, closed.
    void disable() noexcept;

    bool mapped() const noexcept { return mapping_.valid(); }
    // Valid for this format and camera.
    bool valid() const noexcept;
    // header_is_live: valid, Live, a texture handle and an accepted size.
    bool live() const noexcept;
    // A consistent copy of the mapped header (never the view itself).
    ChannelHeader copy() const noexcept;
    int64_t generation() const noexcept { return mapped() ? header_load(view()->generation) : 0; }
    int64_t serial() const noexcept { return mapped() ? header_load(view()->serial) : 0; }
    int64_t frame_timestamp() const noexcept { return mapped() ? header_load(view()->frameTimestampNs) : 0; }

    // consumerFrameTimestampNs and consumerLatencyNs of a read frame; with
    // newFrame also consumerFrames + 1.
    void report_frame(int64_t timestampNs, int64_t latencyNs, bool newFrame) noexcept;

    uint32_t index() const noexcept { return index_; }
    ChannelFormat format() const noexcept { return format_; }

private:
    ChannelHeader* view() const noexcept { return mapping_.header(); }
    void refresh_consumer_fields() noexcept;

    uint32_t index_;
    ChannelFormat format_;
    LogSink log_;
    bool enabled_ = false;
    IntakeConfig config_{};
    ConsumerRequestWriter request_;
    ChannelHeaderMapping mapping_;  // read-write
    bool attached_ = false;
};

// read_header_geometry: the producer's size and rate from the format's
// header (read-only), or 1920 x 1080 at 60/1.
HeaderGeometry read_header_geometry(ChannelFormat format, uint32_t index);

// QueryPerformanceCounter in ns; 0 when the counter is unusable.
int64_t qpc_now_ns() noexcept;

}  // namespace qz::readback
