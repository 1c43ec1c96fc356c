/*
 * Drives HostLoop one turn at a time over the fixture's fakes, so no test needs a second thread.
 * Lines pushed to the queue are answered through the writer, and turn returns false once the loop
 * has ended. Time moves when a test advances the fake clock, which governs both the settings poll
 * and the drain limit. The elevated launcher records each run it is given; a run stays pending
 * until the test sets its exitCode, unless a scripted result makes it fail at the start.
 */
#include "controlhost/host/tests/host_fixture.h"

#include "controlhost/host/elevated_request.h"
#include "controlhost/host/host_loop.h"

namespace qz::control::test {
namespace {

class FakeWriter : public LineWriter {
public:
    // While set, a line is refused and not recorded, as if the reader had gone.
    bool fail = false;
    std::vector<std::string> lines;
    bool write_line(std::string_view line) override {
        if (fail) return false;
        lines.emplace_back(line);
        return true;
    }
};

class Loop : public HostFixture {
protected:
    // Turns until the loop ends or `max` turns have passed; true when it ended.
    bool run_turns(int max = 100) {
        for (int k = 0; k < max; ++k)
            if (!loop.turn()) return true;
        return false;
    }
    // A request line answered in one turn.
    void answer(const std::string& request) {
        queue.push(request + "\n");
        // Compares against the count before the turn, so the helper also works later in a test;
        // exactly one reply must come from the one turn.
        const size_t replies = out.lines.size();
        EXPECT_TRUE(loop.turn());
        EXPECT_EQ(out.lines.size(), replies + 1);
    }
    // The JSON of the n-th elevated run's request.
    std::string elevated_request(size_t n) const {
        // The request travels as hex after "--admin ", so "7b7d" would stand for "{}". The
        // fallback texts make a wrong command line show up in the comparison; at throws if there
        // was no n-th run.
        const std::u16string& p = elevation.runs.at(n)->parameters;
        const std::u16string prefix = u"--admin ";
        return p.rfind(prefix, 0) == 0 ? hex_decode(p.substr(prefix.size())).value_or("(not hex)") : "(no --admin)";
    }

    RequestQueue queue;
    FakeWriter out;
    // Must stay below queue and out, which it is built from; state and services belong to the base
    // class and exist already.
    HostLoop loop{state, services, queue, out};
};

constexpr char kManagerRequest[] = R"({"op":"snapshot","owner":4660,"ownerPid":77})";

TEST_F(Loop, AnswersEveryLineInOrderAndEndsAtEndOfInput) {
    queue.push(R"({"op":"stop","slot":0})"
               "\n");
    queue.push("not json\n");
    queue.push(R"({"op":"nope","slot":1})"
               "\n");
    // Closing comes after three pushes, so the test also shows that lines already queued are
    // answered before the end of input takes effect, and that a bad line does not end the loop.
    queue.close();
    EXPECT_TRUE(run_turns());
    EXPECT_EQ(out.lines, (std::vector<std::string>{R"({"ok":true})"
                                                   "\n",
                                                   R"({"error":"请求格式无效。","ok":false})"
                                                   "\n",
                                                   R"({"error":"不支持此管理命令。","ok":false})"
                                                   "\n"}));
    EXPECT_TRUE(state.inputEnded);
}

TEST_F(Loop, AcceptedShutdownEndsWhileTheInputStaysOpen) {
    queue.push(R"({"op":"shutdown"})"
               "\n");
    // The queue is never closed here, so the accepted request alone has to end the loop.
    EXPECT_TRUE(run_turns(3));
    EXPECT_EQ(out.lines, (std::vector<std::string>{R"({"ok":true})"
                                                   "\n"}));
}

TEST_F(Loop, DrainingWaitsForWorkersAndStillAnswers) {
    auto a = put_worker(0), b = put_worker(3);
    queue.close();
    // Neither worker has finished, so the loop must go on; the fake clock stands still, which
    // keeps the drain limit out of play.
    EXPECT_FALSE(run_turns(5));
    EXPECT_TRUE(a->stopRequested);
    EXPECT_TRUE(b->stopRequested);
    a->finished = true;
    // One finished worker is joined at once, but the other still holds the loop open.
    EXPECT_FALSE(run_turns(5));
    EXPECT_TRUE(a->joined);
    b->finished = true;
    EXPECT_TRUE(run_turns(5));
}

TEST_F(Loop, DrainingGivesUpOnAStuckWorkerAfterItsLimit) {
    auto stuck = put_worker(1);
    queue.push(R"({"op":"shutdown","stopMedia":true})"
               "\n");
    EXPECT_TRUE(loop.turn());  // accepted: the worker is asked to stop
    EXPECT_TRUE(stuck->stopRequested);
    // The worker never ends; the loop does, once the limit has passed.
    const int64_t start = clock.now;
    int turns = 0;
    while (loop.turn()) {
        // Each round adds at least 50 ms to the clock, so 1000 rounds are 50 s of fake time; the
        // cap turns an endless drain into a failure instead of a hang.
        ASSERT_LT(++turns, 1000);
        clock.now += 50'000'000;
    }
    EXPECT_GE(clock.now - start, HostLoop::kDrainLimitNs);
    // The 200 ms of slack allows for the coarse clock steps between two checks of the limit.
    EXPECT_LT(clock.now - start, HostLoop::kDrainLimitNs + 200'000'000);
    // Joining a worker that never ends would block the control thread, so the loop has to leave
    // without it.
    EXPECT_FALSE(stuck->joined);
}

TEST_F(Loop, DrainingWaitsForAPendingElevatedRunBeyondTheLimit) {
    auto worker = put_worker(0);
    state.pending = true;
    queue.close();
    // 100 turns of 100 ms make 10 s of fake time. The worker never finishes either, so it is the
    // pending run that keeps the loop alive past the limit.
    for (int k = 0; k < 100; ++k) {
        ASSERT_TRUE(loop.turn());
        clock.now += 100'000'000;
    }
    state.pending = false;
    EXPECT_FALSE(loop.turn());  // past the limit, nothing pending: ends
}

// With no one reading replies there is no use in more requests, so a failed write starts the same
// draining as a closed input: workers are asked to stop and the loop ends once they have.
TEST_F(Loop, FailedWriteEndsInput) {
    auto worker = put_worker(2);
    out.fail = true;
    queue.push(R"({"op":"snapshot"})"
               "\n");
    EXPECT_TRUE(loop.turn());
    EXPECT_TRUE(state.inputEnded);
    EXPECT_TRUE(worker->stopRequested);
    worker->finished = true;
    EXPECT_FALSE(loop.turn());
}

TEST_F(Loop, ReapedWorkerLeavesItsLastStatus) {
    auto worker = put_worker(1);
    worker->status.running = false;
    worker->status.message = "无法打开文件";
    worker->finished = true;
    EXPECT_TRUE(loop.turn());
    EXPECT_FALSE(state.slots[1].worker);
    EXPECT_TRUE(worker->joined);
    EXPECT_EQ(state.slots[1].lastStatus.message, "无法打开文件");
    EXPECT_EQ(ask(R"({"op":"start","slot":1})").find("此实例已启动本地媒体"), std::string::npos)
        << "the slot is free again";
}

TEST_F(Loop, SettingsPollOncePerSecondAndTheAutomaticSyncPair) {
    struct Step {
        bool ok;
        uint32_t enabled, visible;
        bool pending;
        // The masks packed as enabled | visible << 4, or -1 for none: 0x3 and 0x1 give 0x13, and
        // 0x7 and 0x3 give 0x37. Agreement resets it to -1, so a mismatch that comes back counts
        // as new.
        int32_t pairAfter;
    } steps[] = {
        {true, 0x3, 0x1, false, 0x3 | 0x1 << 4},   // a mismatch: its pair is started once
        {true, 0x3, 0x1, false, 0x3 | 0x1 << 4},   // the same pair again: nothing new
        {false, 0x0, 0xF, false, 0x3 | 0x1 << 4},  // a failed read changes nothing
        {true, 0x3, 0x3, false, -1},               // the masks agree
        {true, 0x3, 0x1, true, -1},                // pending: no new sync
        {true, 0x3, 0x3, true, -1},
        {true, 0x7, 0x3, false, 0x7 | 0x3 << 4},
    };
    // The automatic sync waits for a first answered request, so without this line no pair would be
    // recorded.
    answer(kManagerRequest);
    for (const auto& s : steps) {
        native.settingsOk = s.ok;
        native.deviceSettings.enabledMask = s.enabled;
        native.deviceSettings.visibleMask = s.visible;
        // Set by hand in every step, which also clears what a sync started in the step before left
        // behind.
        state.pending = s.pending;
        const int before = native.settingsCalls;
        EXPECT_TRUE(loop.turn());
        EXPECT_EQ(native.settingsCalls, before + 1);
        EXPECT_EQ(state.lastAutoSyncPair, s.pairAfter);
        // 400 ms after the poll is too early for another; the 600 ms added below complete the
        // second, so the next step polls again.
        clock.now += 400'000'000;  // plus the 50 ms receive wait per turn
        EXPECT_TRUE(loop.turn());
        EXPECT_EQ(native.settingsCalls, before + 1) << "at most once a second";
        clock.now += 600'000'000;
    }
    state.pending = false;
    state.inputEnded = true;  // draining: no poll
    auto worker = put_worker(0);
    const int before = native.settingsCalls;
    EXPECT_TRUE(loop.turn());
    EXPECT_EQ(native.settingsCalls, before);
}

// The consent prompt blocks the control thread: the manager's first
// requests, and those already waiting, are answered before the automatic
// sync starts, and its prompt is owned by the window they name.
TEST_F(Loop, TheAutomaticSyncWaitsForTheFirstRequestsAndNamesTheManagersWindow) {
    native.deviceSettings.enabledMask = 0x3;
    native.deviceSettings.visibleMask = 0x1;
    // The clock passes a full poll interval each time, so the mismatch has been seen; what holds
    // the sync back is that no request has come.
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(loop.turn());
        clock.now += HostLoop::kSettingsPollNs;
    }
    EXPECT_TRUE(elevation.runs.empty()) << "no request answered yet";
    queue.push(std::string(kManagerRequest) + "\n");
    queue.push(R"({"op":"stop","slot":0})"
               "\n");
    // The first turn answers the snapshot while "stop" still waits, the second answers "stop", and
    // the third finds the queue empty and starts the sync.
    EXPECT_TRUE(loop.turn());
    EXPECT_TRUE(loop.turn());
    EXPECT_EQ(out.lines.size(), 2u);
    EXPECT_TRUE(elevation.runs.empty()) << "a line was waiting";
    EXPECT_TRUE(loop.turn());
    ASSERT_EQ(elevation.runs.size(), 1u);
    EXPECT_EQ(elevation.runs[0]->ownerWindow, 4660u);
    EXPECT_EQ(elevation.runs[0]->ownerPid, 77u);
    EXPECT_EQ(elevated_request(0), R"({"op":"sync","owner":4660,"ownerPid":77})");
}

TEST_F(Loop, AutomaticSyncRunsElevatedOncePerMaskPair) {
    native.deviceSettings.enabledMask = 0x3;
    native.deviceSettings.visibleMask = 0x1;
    elevation.script.push_back({ElevatedLauncher::Started::Result::Failed, 1223});  // the prompt cancelled
    answer(R"({"op":"stop","slot":0})");  // no window named: none owns the prompt
    EXPECT_TRUE(loop.turn());
    ASSERT_EQ(elevation.runs.size(), 1u);
    EXPECT_EQ(elevated_request(0), R"({"op":"sync"})");
    EXPECT_EQ(elevation.runs[0]->ownerWindow, 0u);
    EXPECT_EQ(state.operation, "sync");
    // The launcher's failure code is kept as the operation's code, and the failed run is not left
    // pending.
    EXPECT_EQ(state.operationCode, 1223u);
    for (int k = 0; k < 5; ++k) {
        clock.now += HostLoop::kSettingsPollNs;
        EXPECT_TRUE(loop.turn());
    }
    EXPECT_EQ(elevation.runs.size(), 1u) << "not again for the same pair";

    native.deviceSettings.visibleMask = 0x2;  // another pair: started, and it runs
    clock.now += HostLoop::kSettingsPollNs;
    EXPECT_TRUE(loop.turn());
    ASSERT_EQ(elevation.runs.size(), 2u);
    EXPECT_TRUE(state.pending);
    elevation.runs[1]->exitCode = 0;
    EXPECT_TRUE(loop.turn());
    EXPECT_FALSE(state.pending) << "the loop saw the run end";
    EXPECT_EQ(state.operationCode, 0u);

    // Closing the input while a run is pending: the host waits for it.
    native.deviceSettings.visibleMask = 0x3;
    // The masks agree now, so no automatic sync is due and the third run can come only from the
    // "enable" request.
    clock.now += HostLoop::kSettingsPollNs;
    EXPECT_EQ(ask(R"({"op":"enable","slot":2,"enabled":true})"), R"({"ok":true,"pending":true})");
    queue.close();
    EXPECT_FALSE(run_turns(5));
    elevation.runs[2]->exitCode = 0;
    EXPECT_TRUE(run_turns(2));
}

}  // namespace
}  // namespace qz::control::test
