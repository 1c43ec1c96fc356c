/*
 * Checks the bounded queue between a reader thread that pushes lines and a consumer that pops them
 * with a timeout. Closing lets queued lines drain before the queue reports the disconnect, while
 * abandoning releases a blocked reader with a failed push.
 */
#include "controlhost/host/request_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qz::control {
namespace {

using namespace std::chrono_literals;

TEST(RequestQueue, ReaderWaitsWhileFullAndLinesSurviveTheClose) {
    RequestQueue queue;
    for (size_t k = 0; k < RequestQueue::kCapacity; ++k) ASSERT_TRUE(queue.push("line " + std::to_string(k)));
    std::atomic<bool> pushed{false};
    std::thread reader([&] {
        queue.push("one more");
        pushed = true;
        queue.close();
    });
    // Gives the reader time to reach the blocking push; a reader that is late cannot make the
    // check fail.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(pushed) << "a full queue holds the reader back";

    std::string line;
    for (size_t k = 0; k < RequestQueue::kCapacity; ++k) {
        ASSERT_EQ(queue.pop(line, 1000ms), RequestQueue::Result::Line);
        EXPECT_EQ(line, "line " + std::to_string(k));
    }
    ASSERT_EQ(queue.pop(line, 1000ms), RequestQueue::Result::Line);
    EXPECT_EQ(line, "one more");
    reader.join();
    EXPECT_EQ(queue.pop(line, 1000ms), RequestQueue::Result::Disconnected) << "after the queued lines";
}

TEST(RequestQueue, TimesOutAndAbandonReleasesAWaitingReader) {
    RequestQueue queue;
    std::string line;
    EXPECT_EQ(queue.pop(line, 10ms), RequestQueue::Result::Timeout);
    for (size_t k = 0; k < RequestQueue::kCapacity; ++k) queue.push("x");
    // Starts at -1 so that 0 can only come from a push that returned false. Without the release by
    // abandon(), join() would never return.
    std::atomic<int> result{-1};
    std::thread reader([&] { result = queue.push("blocked") ? 1 : 0; });
    std::this_thread::sleep_for(20ms);
    queue.abandon();
    reader.join();
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace qz::control
