/*
 * Checks that a camera can be claimed once per process, that a move carries the claim along, and
 * that one of several racing threads wins.
 */
#include "native/media/camera_claim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qz {
namespace {

TEST(CameraClaim, OnePerCameraAndProcess) {
    CameraClaim first = CameraClaim::take(1);
    ASSERT_TRUE(first);
    EXPECT_FALSE(CameraClaim::take(1));
    CameraClaim other = CameraClaim::take(2);  // another camera is independent
    EXPECT_TRUE(other);
    // Nothing holds index 4; it is refused because it lies past the last camera, 3.
    EXPECT_FALSE(CameraClaim::take(4));

    CameraClaim moved = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_FALSE(CameraClaim::take(1));
    moved.reset();
    EXPECT_TRUE(CameraClaim::take(1));  // released again at once by the temporary
}

TEST(CameraClaim, RacingThreadsGetOneClaim) {
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> winners{0};
        std::atomic<bool> go{false};
        // Keeps the winning claim alive until all threads have joined; a claim dropped earlier
        // would let a second thread win. Each thread writes only its own element.
        std::vector<CameraClaim> held(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                held[size_t(t)] = CameraClaim::take(3);
                if (held[size_t(t)]) ++winners;
            });
        go = true;
        for (auto& th : threads) th.join();
        ASSERT_EQ(winners.load(), 1);
    }
}

}  // namespace
}  // namespace qz
