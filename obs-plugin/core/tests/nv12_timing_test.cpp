// The NV12 path's decisions: scaled size, presentation times in ns, the
// timestamp base set once by whichever thread sees a frame first, the
// first-and-every-600th log rule and the LockedSpec word pairs.
#include "obs-plugin/core/nv12_timing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(EncoderScaledSize, LockedOrOutputSizeWhenEvenWithinBounds) {
    struct Case {
        LockedSpec locked;
        uint32_t outW, outH;
        std::optional<FrameSize> expected;
    } cases[] = {
        {{1366, 768, 30, 1}, 1920, 1080, FrameSize{1366, 768}},
        {{1365, 768, 30, 1}, 1920, 1080, std::nullopt},  // odd width: OBS's own size stays
        {{0, 0, 0, 0}, 1280, 720, FrameSize{1280, 720}},
        {{0, 720, 0, 0}, 1920, 1080, FrameSize{1920, 720}},
        {{14, 14, 30, 1}, 1920, 1080, std::nullopt},
        {{8192, 8192, 30, 1}, 0, 0, FrameSize{8192, 8192}},
        {{8194, 100, 30, 1}, 0, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encoder_scaled_size(c.locked, c.outW, c.outH), c.expected)
            << c.locked.width << "x" << c.locked.height;
}

TEST(PtsToNs, ExactForEveryRate) {
    EXPECT_EQ(pts_to_ns(0, 30), 0u);
    EXPECT_EQ(pts_to_ns(-5, 30), 0u);
    EXPECT_EQ(pts_to_ns(7, 0), 0u);
    EXPECT_EQ(pts_to_ns(1, 30), 33'333'333u);
    EXPECT_EQ(pts_to_ns(30, 30), 1'000'000'000u);
    EXPECT_EQ(pts_to_ns(1001, 30000), 33'366'666u);  // 29.97 frames/s: pts steps by the denominator
    // Large presentation times keep full precision (no product overflow).
    EXPECT_EQ(pts_to_ns(int64_t{1} << 40, 60),
              ((uint64_t{1} << 40) / 60) * 1'000'000'000u + ((uint64_t{1} << 40) % 60) * 1'000'000'000u / 60);
}

TEST(TimestampBase, FirstFrameMapsOntoTheFrameClockOnce) {
    EXPECT_EQ(timestamp_base_candidate(5'000'000'000u, 0), 5'000'000'000u);  // pts 0: OBS's frame time itself
    EXPECT_EQ(timestamp_base_candidate(5'000'000'000u, 1'000'000'000u), 4'000'000'000u);
    EXPECT_EQ(timestamp_base_candidate(10, 20), 10u);

    PluginFlags flags;
    flags.basePending = true;
    std::vector<std::thread> threads;
    std::vector<uint64_t> seen(8);
    for (uint64_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = settle_timestamp_base(flags, 1000 + i); });
    for (auto& t : threads) t.join();
    for (uint64_t s : seen) EXPECT_EQ(s, flags.timestampBase.load());
    EXPECT_FALSE(flags.basePending.load());
    EXPECT_EQ(settle_timestamp_base(flags, 99), flags.timestampBase.load());
}

TEST(Nv12PathWanted, AllFourConditions) {
    EXPECT_TRUE(nv12_path_wanted(true, true, Transport::NV12, 2));
    EXPECT_FALSE(nv12_path_wanted(false, true, Transport::NV12, 2));  // before OBS finished loading
    EXPECT_FALSE(nv12_path_wanted(true, false, Transport::NV12, 2));
    EXPECT_FALSE(nv12_path_wanted(true, true, Transport::YUY2, 2));
    EXPECT_FALSE(nv12_path_wanted(true, true, Transport::NV12, 0));
}

TEST(LogDue, FirstAndEvery600th) {
    std::vector<uint64_t> due;
    for (uint64_t n = 1; n <= 1800; ++n)
        if (log_due(n)) due.push_back(n);
    EXPECT_EQ(due, (std::vector<uint64_t>{1, 600, 1200, 1800}));
}

TEST(LockedSpecCell, StoresLoadsAndClears) {
    LockedSpecCell cell;
    EXPECT_EQ(cell.load(), LockedSpec{});
    cell.store({3840, 2160, 60000, 1001});
    EXPECT_EQ(cell.load(), (LockedSpec{3840, 2160, 60000, 1001}));
    cell.clear();
    EXPECT_EQ(cell.load(), LockedSpec{});
}

}  // namespace
