#pragma once
// ReadbackPump: a filter object's read-back state and the body of its pump
// thread. In every receiving process it holds the demand event of the
// graph's connected format and size and keeps the closed-producer snapshot
// that the delivery thread reads; in the camera's read-back owner (the
// filter that created "ConsumerLease") it also reads the producer's frames
// through the intake of the producer's format and writes them into the
// camera's relay. In a read-back group (ReadbackGroupReader), the
// camera's read-back owner joins the group: the first one to take the
// group's Owner event reads back for every camera of the group into the
// group's relays, the others follow (their headers keep showing a
// receiver, nothing is read).
//
// Seam to the filter object, which owns the thread and the events:
//   ReadbackPump pump(index, displayName, log, [&] { return connected(); });
//   thread:  pump.run(PumpSignals{run, exit, wake, &running, &admitted});
//   Stop, destructor: pump.release_state();   (release_readback_state)
//   delivery: pump.close_state().closed(), .close_ns()
#include "filter/demand/demand_holder.h"
#include "filter/log/log_sink.h"
#include "filter/media/media_types.h"
#include "filter/relay/frame_relay.h"
#include "filter/readback/channel_snapshot.h"
#include "filter/readback/consumer_lease.h"
#include "filter/readback/producer_close_state.h"
#include "filter/readback/readback_group_reader.h"
#include "filter/readback/readback_group_roles.h"
#include "filter/readback/rgb_intake.h"
#include "filter/readback/texture_intake.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace qz::readback {

struct PumpSignals {
    HANDLE run = nullptr;   // manual reset: the graph is paused or running
    HANDLE exit = nullptr;  // manual reset: the filter is being destroyed
    HANDLE wake = nullptr;  // auto reset: a state change
    const std::atomic<bool>* running = nullptr;
    const std::atomic<bool>* admitted = nullptr;
};

// The pin's connected (or default) format.
struct ConnectedFormat {
    SubtypeCode subtype = SubtypeCode::RGB32;
    uint32_t width = 1920;
    uint32_t height = 1080;
    int64_t avgTimePerFrame = 166666;
};

class ReadbackPump {
public:
    using ConnectedFn = std::function<ConnectedFormat()>;

    ReadbackPump(uint32_t index, std::wstring displayName, LogSink log, ConnectedFn connected);
    ~ReadbackPump();
    ReadbackPump(const ReadbackPump&) = delete;
    ReadbackPump& operator=(const ReadbackPump&) = delete;

    // readback_pump: returns when the exit event is set.
    void run(const PumpSignals& signals) noexcept;
    // release_readback_state: intakes, writer relays, demand and lease
    // released, under the read-back lock.
    void release_state() noexcept;

    const ProducerCloseState& close_state() const noexcept { return closeState_; }
    bool owner() const noexcept { return owner_.load(std::memory_order_acquire); }
    // The role in the camera's read-back group (None without a group).
    ReadbackGroupRoles::Role group_role() const noexcept { return groupRole_.load(std::memory_order_acquire); }

private:
    enum class CycleEnd { Ready, NotReady, LeaseLost, Following };
    struct Choice {
        SubtypeCode subtype = SubtypeCode::RGB32;
        uint32_t width = 1920;
        uint32_t height = 1080;
        uint32_t fpsNumerator = 60;
        uint32_t fpsDenominator = 1;
    };

    CycleEnd cycle();
    void choose(const ConnectedFormat& connected);
    CycleEnd read_back();
    CycleEnd read_back_rgb();
    // Group step of a read-back owner; Following when another process reads.
    std::optional<CycleEnd> take_group_role(uint64_t now);
    void leave_group() noexcept;
    void disable_intakes() noexcept;
    void close_writer_relays() noexcept;
    void log(const std::wstring& line) const;

    const uint32_t index_;
    const std::wstring displayName_;
    LogSink log_;
    ConnectedFn connected_;
    std::mutex lock_;  // the read-back lock: one pump cycle, or release_state

    ChannelSnapshot snapshot_;
    ProducerCloseState closeState_;
    uint64_t nextSnapshotTick_ = 0;
    RgbIntake rgb_;  // with its NV12 pass, which feeds nv12Relay_
    TextureIntake nv12_;
    TextureIntake yuy2_;
    FrameRelay mainRelay_;  // the relay of the format being read
    FrameRelay nv12Relay_;  // an RGB32 producer's frames through the NV12 pass
    ConsumerLease lease_;
    std::atomic<bool> owner_{false};
    DemandHolder cameraDemand_;
    DemandHolder groupDemand_;
    ReadbackGroupReader groupReader_;
    ReadbackGroupRoles roles_;
    std::atomic<ReadbackGroupRoles::Role> groupRole_{ReadbackGroupRoles::Role::None};
    std::wstring currentGroup_;  // empty while the camera reads back alone
    Choice choice_{};
    uint64_t nextChoiceTick_ = 0;
};

}  // namespace qz::readback
