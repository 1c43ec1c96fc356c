#pragma once
// Bookkeeping of an intake's three-stage staging ring: which stage a new
// frame is copied into, which completed copy is the newest, what was
// delivered and what was lost. No GPU calls: the intake performs the copy,
// the query poll and the map that this ring decides on. Pure: both trees.
#include <array>
#include <cstdint>

namespace qz::readback {

inline constexpr int kStageCount = 3;

enum class StageState : uint8_t { Free = 0, Issued = 1, Completed = 2 };
enum class QueryStatus { Pending, Done, Failed };

struct FrameRate {
    uint32_t numerator = 60;
    uint32_t denominator = 1;
};

// The rate reduction: true when the configuration wants fewer frames than
// the producer makes and this frame (timestamp t, ns) comes sooner than one
// wanted interval (less half a millisecond) after the last copied one.
bool skip_for_rate(FrameRate wanted, FrameRate producer, int64_t t, int64_t lastCopiedTimestamp) noexcept;

struct IntakeCounters {
    uint64_t delivered = 0;
    uint64_t dropped = 0;  // failed or superseded copies, frames lost for want of a stage, failed maps
    uint64_t pressureFlushes = 0;
    uint64_t completedCopies = 0;
};

class StagingRing {
public:
    struct Stage {
        StageState state = StageState::Free;
        uint64_t serial = 0;
        int64_t timestamp = 0;  // ns, never negative
    };

    enum class CopyAction {
        None,  // no new serial: nothing to do
        Skip,  // rate reduction: the serial counts as handled
        Copy,  // copy into `stage`, then flush when `flush`
        Lost,  // every stage busy: the frame is lost
    };
    struct CopyPlan {
        CopyAction action = CopyAction::None;
        int stage = -1;
        bool flush = false;
    };

    // poll_staging_ring: `query(k)` reports the copy query of issued stage k.
    template <class Query>
    void poll(Query&& query) {
        for (int k = 0; k < kStageCount; ++k) {
            if (stages_[k].state != StageState::Issued) continue;
            complete(k, query(k));
        }
    }
    void complete(int k, QueryStatus status) noexcept;

    // issue_staging_copy's decision for header serial s (timestamp t, may be
    // negative). Updates the ring as if the copy were issued; a copy that
    // cannot be issued after all is undone with abandon().
    CopyPlan plan_copy(uint64_t s, int64_t t, FrameRate wanted, FrameRate producer) noexcept;
    // The stage part of plan_copy alone, for a frame already past the rate
    // reduction: Copy or Lost.
    CopyPlan plan_stage(uint64_t s, int64_t t) noexcept;
    void abandon(int stage) noexcept;

    // The stage to read into a relay slot, or -1 (none, not completed, or
    // already delivered).
    int deliverable() const noexcept;
    // A copy is issued, or a completed one waits to be delivered.
    bool pending() const noexcept;
    // After the copy-out of `stage`; true when its serial is new.
    bool delivered(int stage) noexcept;
    // A failed map: the stage's frame is dropped.
    void map_failed(int stage) noexcept;
    // A delivered stage freed at once (nothing ready afterwards).
    void free_delivered(int stage) noexcept;

    // release_gpu: every stage free, nothing ready, copy history cleared.
    // The delivered serial survives (so a reopen does not count a frame twice).
    void reset() noexcept;
    // A newly opened texture: reset() and the delivered history cleared too.
    void reset_for_open() noexcept;

    const Stage& stage(int k) const noexcept { return stages_[k]; }
    int ready_stage() const noexcept { return readyStage_; }
    int free_stages() const noexcept;
    uint64_t last_copied_serial() const noexcept { return lastCopiedSerial_; }
    int64_t last_copied_timestamp() const noexcept { return lastCopiedTimestamp_; }
    uint64_t last_delivered_serial() const noexcept { return lastDeliveredSerial_; }
    const IntakeCounters& counters() const noexcept { return counters_; }

private:
    void discard(int k) noexcept;

    std::array<Stage, kStageCount> stages_{};
    int readyStage_ = -1;
    uint64_t lastCopiedSerial_ = 0;
    int64_t lastCopiedTimestamp_ = 0;
    uint64_t lastDeliveredSerial_ = 0;
    IntakeCounters counters_{};
};

}  // namespace qz::readback
