/*
 * A stage goes from Free to Issued in issue, poll makes it Completed, and keep_newest frees the
 * stale ones, so after a poll first_completed has at most one candidate.
 */
#include "filter/readback/nv12_pass_stages.h"

namespace qz::readback {

void PassStages::keep_newest(uint64_t lastDeliveredSerial) noexcept {
    int newest = -1;
    for (int k = 0; k < kStageCount; ++k) {
        if (stages_[k].state != StageState::Completed) continue;
        if (newest < 0 || stages_[k].serial > stages_[newest].serial) newest = k;
    }
    for (int k = 0; k < kStageCount; ++k) {
        if (stages_[k].state != StageState::Completed) continue;
        // With completed serials 5 and 7 and lastDeliveredSerial 6, only 7 stays; had 7 been
        // delivered already, both would be freed.
        if (k != newest || stages_[k].serial <= lastDeliveredSerial) stages_[k].state = StageState::Free;
    }
}

int PassStages::first_free() const noexcept {
    for (int k = 0; k < kStageCount; ++k)
        if (stages_[k].state == StageState::Free) return k;
    return -1;
}

int PassStages::first_completed() const noexcept {
    for (int k = 0; k < kStageCount; ++k)
        if (stages_[k].state == StageState::Completed) return k;
    return -1;
}

void PassStages::issue(int k, uint64_t serial, int64_t timestamp) noexcept {
    // Turns the -1 of first_free into a no-op.
    if (k < 0 || k >= kStageCount) return;
    stages_[k] = Stage{StageState::Issued, serial, timestamp};
}

void PassStages::free(int k) noexcept {
    if (k >= 0 && k < kStageCount) stages_[k].state = StageState::Free;
}

void PassStages::reset() noexcept { stages_ = {}; }

}  // namespace qz::readback
