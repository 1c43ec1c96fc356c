/*
 * Keeps the books of the RGB staging copies without touching D3D itself. A stage goes from Free to
 * Issued in plan_stage, to Completed when its query is done, and back to Free after delivery,
 * failure or replacement. readyStage_ names the newest completed copy, and the serials keep a
 * frame from being delivered twice.
 */
#include "filter/readback/staging_ring.h"

#include <algorithm>

namespace qz::readback {

bool skip_for_rate(FrameRate wanted, FrameRate producer, int64_t t, int64_t lastCopiedTimestamp) noexcept {
    const uint64_t cn = std::max<uint32_t>(wanted.numerator, 1);
    const uint64_t cd = std::max<uint32_t>(wanted.denominator, 1);
    const uint64_t hn = std::max<uint32_t>(producer.numerator, 1);
    const uint64_t hd = std::max<uint32_t>(producer.denominator, 1);
    // Compares the rates as fractions: 30/1 against 60000/1001 gives 30,030 < 60,000, so skipping
    // is possible. An equal or higher wanted rate never skips.
    if (!(cn * hd < cd * hn)) return false;
    if (t <= 0 || lastCopiedTimestamp == 0 || t < lastCopiedTimestamp) return false;
    const uint64_t since = static_cast<uint64_t>(t - lastCopiedTimestamp);
    const uint64_t interval = cd * 1000000000ull / cn;
    // Half a millisecond of slack absorbs jitter. At 30 fps the interval is 33,333,333 ns: a frame
    // 16,683,333 ns after the last copy is skipped, one after 33,000,000 ns is copied.
    return since + 500000 < interval;
}

void StagingRing::discard(int k) noexcept {
    if (stages_[k].serial != lastDeliveredSerial_) ++counters_.dropped;
    stages_[k].state = StageState::Free;
}

void StagingRing::complete(int k, QueryStatus status) noexcept {
    Stage& st = stages_[k];
    if (st.state != StageState::Issued || status == QueryStatus::Pending) return;
    if (status == QueryStatus::Failed) {
        st.state = StageState::Free;
        ++counters_.dropped;
        return;
    }
    st.state = StageState::Completed;
    ++counters_.completedCopies;
    const int r = readyStage_;
    // Queries may be seen complete out of order. With serial 7 ready, a late 6 is discarded; an 8
    // takes over and 7 goes, counted as dropped unless it was delivered.
    if (r >= 0 && r != k && stages_[r].state == StageState::Completed && stages_[r].serial >= st.serial) {
        discard(k);
        return;
    }
    if (r >= 0 && r != k && stages_[r].state == StageState::Completed) discard(r);
    readyStage_ = k;
}

int StagingRing::free_stages() const noexcept {
    return static_cast<int>(
        std::count_if(stages_.begin(), stages_.end(), [](const Stage& s) { return s.state == StageState::Free; }));
}

StagingRing::CopyPlan StagingRing::plan_copy(uint64_t s, int64_t t, FrameRate wanted, FrameRate producer) noexcept {
    CopyPlan plan;
    if (s == 0 || s == lastCopiedSerial_) return plan;
    // A skip leaves lastCopiedTimestamp_ alone, so the interval keeps running from the last real
    // copy.
    if (skip_for_rate(wanted, producer, t, lastCopiedTimestamp_)) {
        lastCopiedSerial_ = s;
        plan.action = CopyAction::Skip;
        return plan;
    }
    return plan_stage(s, t);
}

StagingRing::CopyPlan StagingRing::plan_stage(uint64_t s, int64_t t) noexcept {
    CopyPlan plan;
    const int64_t tc = std::max<int64_t>(t, 0);
    const int freeBefore = free_stages();
    int k = 0;
    while (k < kStageCount && stages_[k].state != StageState::Free) ++k;
    lastCopiedSerial_ = s;
    if (k == kStageCount) {
        ++counters_.dropped;
        plan.action = CopyAction::Lost;
        return plan;
    }
    // A ready stage is never free, so the newest completed copy survives.
    stages_[k] = Stage{StageState::Issued, s, tc};
    lastCopiedTimestamp_ = tc;
    plan.action = CopyAction::Copy;
    plan.stage = k;
    // True when this copy takes the last free stage: with two of three busy, the flush hurries the
    // pending copies along.
    plan.flush = freeBefore <= 1;
    if (plan.flush) ++counters_.pressureFlushes;
    return plan;
}

// Undoes plan_stage, which marks the stage issued before the copy is made; without this call a
// failed copy would occupy it.
void StagingRing::abandon(int stage) noexcept {
    if (stage < 0 || stage >= kStageCount) return;
    stages_[stage].state = StageState::Free;
    ++counters_.dropped;
}

int StagingRing::deliverable() const noexcept {
    const int r = readyStage_;
    if (r < 0 || stages_[r].state != StageState::Completed) return -1;
    if (stages_[r].serial == lastDeliveredSerial_) return -1;
    return r;
}

bool StagingRing::pending() const noexcept {
    return deliverable() >= 0 ||
           std::any_of(stages_.begin(), stages_.end(), [](const Stage& s) { return s.state == StageState::Issued; });
}

bool StagingRing::delivered(int stage) noexcept {
    if (stage < 0 || stage >= kStageCount) return false;
    const uint64_t serial = stages_[stage].serial;
    if (serial == lastDeliveredSerial_) return false;
    lastDeliveredSerial_ = serial;
    ++counters_.delivered;
    return true;
}

// Differs from free_delivered only in counting the frame as dropped.
void StagingRing::map_failed(int stage) noexcept {
    if (stage < 0 || stage >= kStageCount) return;
    stages_[stage].state = StageState::Free;
    ++counters_.dropped;
    if (readyStage_ == stage) readyStage_ = -1;
}

void StagingRing::free_delivered(int stage) noexcept {
    if (stage < 0 || stage >= kStageCount) return;
    stages_[stage].state = StageState::Free;
    if (readyStage_ == stage) readyStage_ = -1;
}

// The last delivered serial and the other counters survive, so rebuilding the stages for the same
// texture can't deliver an old frame again; reset_for_open clears that serial for a new texture.
void StagingRing::reset() noexcept {
    for (Stage& s : stages_) s = Stage{};
    readyStage_ = -1;
    lastCopiedSerial_ = 0;
    lastCopiedTimestamp_ = 0;
    counters_.pressureFlushes = 0;
}

void StagingRing::reset_for_open() noexcept {
    reset();
    lastDeliveredSerial_ = 0;
}

}  // namespace qz::readback
