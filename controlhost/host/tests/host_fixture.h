/*
 * Builds a control host in memory: the constructor fills a fake file system, then make_host_state
 * loads the settings from it into the state. Tests either call ask, which runs one request line
 * through handle_request and serialize_reply with no queue or loop, or hand the same state and
 * services to a loop of their own. Test and host share the fakes, so a test scripts an outcome by
 * setting a fake's field and reads the effect back from that same fake.
 */
#pragma once
// A control host's state over fakes of every seam, and a fake playback
// worker, for the protocol, snapshot and loop tests.
#include "controlhost/host/host_state.h"
#include "controlhost/host/protocol.h"
#include "controlhost/platform/fakes/fake_clock.h"
#include "controlhost/platform/fakes/fake_elevated_launcher.h"
#include "controlhost/platform/fakes/fake_file_system.h"
#include "controlhost/platform/fakes/fake_native_api.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::control::test {

// Held by shared_ptr from both the test and the worker, so a test can still read joined or
// stopRequested after the host has dropped the worker.
struct FakeWorkerState {
    MediaStatus status;
    bool finished = false;
    bool stopRequested = false;
    bool joined = false;
    bool waitingForOrientation = false;
    std::optional<bool> decision;
    std::vector<Config> replaced;
};

class FakeWorker : public SlotWorker {
public:
    explicit FakeWorker(std::shared_ptr<FakeWorkerState> s) : s_(std::move(s)) {}
    MediaStatus status() const override { return s_->status; }
    bool finished() const override { return s_->finished; }
    void request_stop() override {
        s_->stopRequested = true;
        s_->status.stopping = true;
    }
    // An answer counts while the test has set waitingForOrientation; otherwise it is refused and
    // decision stays empty. The flag is not cleared here.
    bool decide_orientation(bool proceed) override {
        if (!s_->waitingForOrientation) return false;
        s_->decision = proceed;
        return true;
    }
    void replace_config(const Config& c) override { s_->replaced.push_back(c); }
    void join() override { s_->joined = true; }

private:
    std::shared_ptr<FakeWorkerState> s_;
};

class FakeLauncher : public WorkerLauncher {
public:
    bool refuse = false;
    std::vector<std::pair<uint32_t, Config>> spawned;
    std::vector<std::shared_ptr<FakeWorkerState>> workers;

    // A string result means refusal and records nothing, so spawned[n] and workers[n] belong to
    // the same start.
    Started spawn(uint32_t slot, const Config& config) override {
        if (refuse) return std::string("操作未完成，请重试。");
        spawned.emplace_back(slot, config);
        auto s = std::make_shared<FakeWorkerState>();
        s->status.running = true;
        workers.push_back(s);
        return std::unique_ptr<SlotWorker>(std::make_unique<FakeWorker>(s));
    }
};

inline const std::u16string kLocalAppData = u"C:\\Users\\u\\AppData\\Local";

class HostFixture : public ::testing::Test {
protected:
    HostFixture() {
        files.add_folder(u"C:/");
        files.add_folder(u"C:/Media");
        files.add_file(u"C:/Media/a.png", "png");
        files.add_file(u"C:/Media/clip.mp4", "mp4");
        state = make_host_state(where, services);
    }

    // Loads the settings again (a restart of the control host).
    void restart() { state = make_host_state(where, services); }

    std::string ask(std::string_view line) { return serialize_reply(handle_request(state, services, line)); }

    // Puts a fake worker on a slot, as a successful "start" does.
    std::shared_ptr<FakeWorkerState> put_worker(uint32_t slot) {
        auto s = std::make_shared<FakeWorkerState>();
        s->status.running = true;
        state.slots[slot].worker = std::make_unique<FakeWorker>(s);
        return s;
    }

    std::optional<std::string> settings_file() const { return files.file(where.file); }

    SettingsLocation where = *locate_settings(kLocalAppData);
    FakeNativeApi native;
    FakeFileSystem files;
    FakeClock clock;
    FakeLauncher launcher;
    FakeElevatedLauncher elevation;
    // Members are initialised in declaration order, so the fakes must stay above services, which
    // is built from them.
    HostServices services{native, files, clock, launcher, elevation, 4242};
    HostState state;
};

}  // namespace qz::control::test
