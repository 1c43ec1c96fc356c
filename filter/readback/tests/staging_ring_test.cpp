/*
 * Drives the staging ring's bookkeeping with no GPU: the tests supply the serials, the timestamps
 * and the query answers. plan_copy() picks a free stage and marks it issued; complete() or poll()
 * then makes it the ready stage or frees it. The ready stage is deliverable until delivered() is
 * called, and stays ready until a newer copy replaces it. The counters show which frames were lost
 * on the way.
 */
#include "filter/readback/staging_ring.h"

#include <gtest/gtest.h>

namespace qz::readback {
namespace {

constexpr FrameRate k60{60, 1};
constexpr FrameRate k30{30, 1};
// Timestamps are in nanoseconds; this is one millisecond.
constexpr int64_t kMs = 1000000;

// Issues serial s, completes it and reports the ready stage.
int copy_and_complete(StagingRing& ring, uint64_t s, int64_t t) {
    // The rates are the wanted one, then the producer's. Equal rates switch rate skipping off, so
    // callers can use any time steps.
    auto plan = ring.plan_copy(s, t, k60, k60);
    EXPECT_EQ(plan.action, StagingRing::CopyAction::Copy);
    ring.complete(plan.stage, QueryStatus::Done);
    return ring.ready_stage();
}

TEST(StagingRing, SameSerialOrZeroCopiesNothing) {
    StagingRing ring;
    // Serial 0 means that there is no frame yet.
    EXPECT_EQ(ring.plan_copy(0, 1, k60, k60).action, StagingRing::CopyAction::None);
    auto first = ring.plan_copy(5, 100, k60, k60);
    EXPECT_EQ(first.action, StagingRing::CopyAction::Copy);
    EXPECT_EQ(first.stage, 0);
    EXPECT_FALSE(first.flush);
    // A repeated serial is not a lost frame, so dropped stays 0.
    EXPECT_EQ(ring.plan_copy(5, 100, k60, k60).action, StagingRing::CopyAction::None);
    EXPECT_EQ(ring.counters().dropped, 0u);
}

TEST(StagingRing, FourthFrameWithThreePendingIsLostAndFlushesUnderPressure) {
    StagingRing ring;
    auto a = ring.plan_copy(1, 1 * kMs, k60, k60);
    auto b = ring.plan_copy(2, 2 * kMs, k60, k60);
    auto c = ring.plan_copy(3, 3 * kMs, k60, k60);
    EXPECT_EQ(a.stage, 0);
    EXPECT_EQ(b.stage, 1);
    EXPECT_EQ(c.stage, 2);
    EXPECT_FALSE(a.flush);
    EXPECT_FALSE(b.flush);  // two free before
    EXPECT_TRUE(c.flush);   // only one free before
    EXPECT_EQ(ring.counters().pressureFlushes, 1u);
    auto d = ring.plan_copy(4, 4 * kMs, k60, k60);
    // All three stages are still issued and none is overwritten, so the new frame is the one given
    // up. Its serial is recorded all the same, so it is not tried again.
    EXPECT_EQ(d.action, StagingRing::CopyAction::Lost);
    EXPECT_EQ(ring.counters().dropped, 1u);
    EXPECT_EQ(ring.last_copied_serial(), 4u);
    // The newest completed copy is still delivered.
    ring.poll([](int) { return QueryStatus::Done; });
    // All three copies finish in one poll, and stage 2 wins with the highest serial, 3.
    EXPECT_EQ(ring.deliverable(), 2);
    EXPECT_EQ(ring.stage(2).serial, 3u);
}

TEST(StagingRing, TwoCompletionsInOnePollKeepTheNewer) {
    StagingRing ring;
    ring.plan_copy(1, kMs, k60, k60);
    ring.plan_copy(2, 2 * kMs, k60, k60);
    ring.poll([](int) { return QueryStatus::Done; });
    EXPECT_EQ(ring.ready_stage(), 1);
    EXPECT_EQ(ring.stage(0).state, StageState::Free);
    EXPECT_EQ(ring.counters().dropped, 1u);  // serial 1 never delivered
    EXPECT_EQ(ring.counters().completedCopies, 2u);
}

TEST(StagingRing, CompletionOutOfOrderKeepsTheNewestSerial) {
    StagingRing ring;
    auto a = ring.plan_copy(1, kMs, k60, k60);
    auto b = ring.plan_copy(2, 2 * kMs, k60, k60);
    // The newer copy finishes first. When serial 1 then completes, it is below the ready serial 2,
    // so its stage is freed and the ready one stays.
    ring.complete(b.stage, QueryStatus::Done);
    ring.complete(a.stage, QueryStatus::Done);  // older: discarded
    EXPECT_EQ(ring.ready_stage(), b.stage);
    EXPECT_EQ(ring.stage(a.stage).state, StageState::Free);
}

TEST(StagingRing, DeliveredStageStaysReadyAndIsNotCountedTwice) {
    StagingRing ring;
    int r = copy_and_complete(ring, 7, kMs);
    ASSERT_EQ(ring.deliverable(), r);
    EXPECT_TRUE(ring.delivered(r));
    // Delivery ends deliverable() but not ready_stage(): the stage keeps its data and is not free
    // for a new copy.
    EXPECT_EQ(ring.deliverable(), -1);
    EXPECT_EQ(ring.stage(r).state, StageState::Completed);
    EXPECT_EQ(ring.counters().delivered, 1u);
    // A newer copy supersedes it; the delivered one is not counted as dropped.
    copy_and_complete(ring, 8, 2 * kMs);
    EXPECT_EQ(ring.counters().dropped, 0u);
    EXPECT_EQ(ring.stage(ring.ready_stage()).serial, 8u);
}

TEST(StagingRing, FailedQueryAndFailedMapDropTheFrame) {
    StagingRing ring;
    auto a = ring.plan_copy(1, kMs, k60, k60);
    ring.complete(a.stage, QueryStatus::Failed);
    EXPECT_EQ(ring.stage(a.stage).state, StageState::Free);
    EXPECT_EQ(ring.ready_stage(), -1);
    int r = copy_and_complete(ring, 2, 2 * kMs);
    ring.map_failed(r);
    EXPECT_EQ(ring.ready_stage(), -1);
    // One drop from the failed query and one from the failed map.
    EXPECT_EQ(ring.counters().dropped, 2u);
    // Pending stays pending.
    auto c = ring.plan_copy(3, 3 * kMs, k60, k60);
    ring.poll([](int) { return QueryStatus::Pending; });
    EXPECT_EQ(ring.stage(c.stage).state, StageState::Issued);
}

// A frame is skipped only if the wanted rate is below the producer's and the time since the last
// copy plus 0.5 ms is under the wanted interval. At 30 fps that is 33.33 ms: 16 + 0.5 is skipped,
// 33 + 0.5 is not. Read as 1/1, a 0/0 rate gives an interval of 1000 ms, so 1 ms is skipped.
TEST(StagingRing, RateReductionSkipsFramesSoonerThanTheWantedInterval) {
    struct Case {
        FrameRate wanted, producer;
        int64_t last, t;
        bool skip;
    } cases[] = {
        {k30, k60, 1000 * kMs, 1000 * kMs + 16 * kMs, true},   // 60 -> 30: every second frame
        {k30, k60, 1000 * kMs, 1000 * kMs + 33 * kMs, false},  // 33 ms + 0.5 ms is not below 33.33 ms
        {k60, k60, 1000 * kMs, 1000 * kMs + 1 * kMs, false},   // same rate never skips
        {k60, k30, 1000 * kMs, 1000 * kMs + 1 * kMs, false},   // wanting more never skips
        {k30, k60, 0, 16 * kMs, false},                        // nothing copied yet
        {k30, k60, 1000 * kMs, 0, false},                      // producer gives no time
        {k30, k60, 1000 * kMs, 900 * kMs, false},              // time went back
        {FrameRate{0, 0}, k60, 1000 * kMs, 1001 * kMs, true},  // 0/0 read as 1/1
    };
    for (const auto& c : cases) {
        // The call takes the new time before the last one, the reverse of the order in Case.
        EXPECT_EQ(skip_for_rate(c.wanted, c.producer, c.t, c.last), c.skip)
            << c.wanted.numerator << " " << c.producer.numerator << " " << c.t - c.last;
    }
    StagingRing ring;
    EXPECT_EQ(ring.plan_copy(1, 1000 * kMs, k30, k60).action, StagingRing::CopyAction::Copy);
    EXPECT_EQ(ring.plan_copy(2, 1016 * kMs, k30, k60).action, StagingRing::CopyAction::Skip);
    // A skipped serial counts as seen, so offering it again copies nothing.
    EXPECT_EQ(ring.last_copied_serial(), 2u);
    // Measured from the copy at 1000, not the skip at 1016: 33 ms passes, whereas 17 ms would be
    // skipped again.
    EXPECT_EQ(ring.plan_copy(3, 1033 * kMs, k30, k60).action, StagingRing::CopyAction::Copy);
}

TEST(StagingRing, ResetFreesEverythingButKeepsTheDeliveredSerial) {
    StagingRing ring;
    int r = copy_and_complete(ring, 9, kMs);
    ring.delivered(r);
    // Leaves one stage completed and one issued, so the reset has to free both kinds.
    ring.plan_copy(10, 2 * kMs, k60, k60);
    ring.reset();
    for (int k = 0; k < kStageCount; ++k) EXPECT_EQ(ring.stage(k).state, StageState::Free);
    EXPECT_EQ(ring.ready_stage(), -1);
    // Back to 0, so the current serial can be copied again after a reset; the delivered serial
    // survives until reset_for_open().
    EXPECT_EQ(ring.last_copied_serial(), 0u);
    EXPECT_EQ(ring.last_delivered_serial(), 9u);
    ring.reset_for_open();
    EXPECT_EQ(ring.last_delivered_serial(), 0u);
}

TEST(StagingRing, NegativeTimestampIsTakenAsZero) {
    StagingRing ring;
    auto p = ring.plan_copy(1, -5, k60, k60);
    // Stored as 0, the value that skip_for_rate() treats as no time given.
    EXPECT_EQ(ring.stage(p.stage).timestamp, 0);
}

}  // namespace
}  // namespace qz::readback
