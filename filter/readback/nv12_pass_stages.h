#pragma once
// Bookkeeping of the NV12 pass's three staging stages: a dispatch takes the
// first free stage, polling turns issued stages into completed ones and
// keeps only the newest completed frame not yet delivered, a read takes the
// completed stage and frees it. No GPU calls. Pure: both trees.
#include "filter/readback/staging_ring.h"

#include <array>
#include <cstdint>

namespace qz::readback {

class PassStages {
public:
    struct Stage {
        StageState state = StageState::Free;
        uint64_t serial = 0;
        int64_t timestamp = 0;
    };

    // `query(k)` reports the completion query of issued stage k. Of the
    // completed stages only the one with the highest serial stays, and
    // only if it is newer than lastDeliveredSerial.
    template <class Query>
    void poll(Query&& query, uint64_t lastDeliveredSerial) {
        for (int k = 0; k < kStageCount; ++k) {
            if (stages_[k].state != StageState::Issued) continue;
            const QueryStatus s = query(k);
            if (s == QueryStatus::Done)
                stages_[k].state = StageState::Completed;
            else if (s == QueryStatus::Failed)
                stages_[k].state = StageState::Free;
        }
        keep_newest(lastDeliveredSerial);
    }
    void keep_newest(uint64_t lastDeliveredSerial) noexcept;

    // -1 when every stage is busy.
    int first_free() const noexcept;
    int first_completed() const noexcept;
    void issue(int k, uint64_t serial, int64_t timestamp) noexcept;
    void free(int k) noexcept;
    void reset() noexcept;

    const Stage& stage(int k) const noexcept { return stages_[k]; }

private:
    std::array<Stage, kStageCount> stages_{};
};

}  // namespace qz::readback
