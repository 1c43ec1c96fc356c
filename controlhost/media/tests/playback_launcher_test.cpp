// The worker on its own thread: the control thread sees its status, stops
// it and joins it once finished.
#include "controlhost/media/playback_launcher.h"
#include "controlhost/media/worker_texts.h"
#include "controlhost/platform/fakes/fake_file_system.h"
#include "controlhost/platform/fakes/fake_native_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qz::control::test {
namespace {

// Real time, slept for real: the worker thread runs as in the program.
class SteadyClock : public Clock {
public:
    int64_t monotonic_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    uint64_t wall_ns() override { return 0; }
    void sleep_ms(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Waits at most about 5 s (500 polls of 10 ms), so a worker that hangs fails the test instead of
// blocking it in join().
bool wait_finished(SlotWorker& w) {
    for (int k = 0; k < 500 && !w.finished(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return w.finished();
}

TEST(PlaybackLauncher, StopsAWaitingWorkerAndKeepsItsLastStatus) {
    FakeNativeApi native;  // nobody receives: the worker waits
    FakeFileSystem files;
    files.add_folder(u"C:/");
    files.add_file(u"C:/a.png", "p");
    SteadyClock clock;
    PlaybackLauncher launcher(WorkerServices{native, files, clock, 1, u"C:/logs"});
    Config config;
    config.path = u"C:/a.png";
    auto started = launcher.spawn(1, config);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SlotWorker>>(started));
    auto& worker = *std::get<std::unique_ptr<SlotWorker>>(started);
    // The worker reaches its waiting state on its own thread at an unknown moment, so the status
    // is polled, again for about 5 s at most.
    for (int k = 0; k < 500 && !worker.status().waiting; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(worker.status().waiting);
    EXPECT_TRUE(worker.status().running);
    // The worker waits for a receiver here, not for an orientation answer, so the decision is
    // refused.
    EXPECT_FALSE(worker.decide_orientation(true));

    worker.request_stop();
    EXPECT_TRUE(worker.status().stopping);
    ASSERT_TRUE(wait_finished(worker));
    worker.join();
    const MediaStatus end = worker.status();
    EXPECT_FALSE(end.running || end.stopping || end.waiting);
    EXPECT_EQ(end.message, kStoppedText);
    // The fake's call list is a plain container that the worker thread also fills; reading it
    // after join() avoids a race.
    EXPECT_EQ(native.mediaCalls.back(), "destroy");
}

TEST(PlaybackLauncher, AWorkerDroppedWhileRunningIsStoppedAndJoined) {
    FakeNativeApi native;
    FakeFileSystem files;
    files.add_folder(u"C:/");
    files.add_file(u"C:/a.png", "p");
    SteadyClock clock;
    PlaybackLauncher launcher(WorkerServices{native, files, clock, 1, u"C:/logs"});
    Config config;
    config.path = u"C:/a.png";
    // Destroying the handle straight after the spawn must stop the thread and join it before
    // reset() returns. The worker uses native, files and clock, which are locals of this test, so
    // a thread that outlived its handle would touch dead objects, and the check below would race
    // with it.
    std::get<std::unique_ptr<SlotWorker>>(launcher.spawn(0, config)).reset();
    EXPECT_FALSE(native.sessionOpen);
}

}  // namespace
}  // namespace qz::control::test
