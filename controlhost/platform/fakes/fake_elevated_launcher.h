#pragma once
// A scripted ElevatedLauncher: each start answers the next scripted result
// (Started by default) and is recorded; a started run ends when the test
// sets its exit code.
#include "controlhost/platform/elevated_launcher.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qz::control::test {

class FakeElevatedLauncher : public ElevatedLauncher {
public:
    struct Run {
        std::u16string parameters;
        uint64_t ownerWindow = 0;
        uint32_t ownerPid = 0;
        std::optional<uint32_t> exitCode;  // set by the test: the run has ended
        bool closed = false;               // the control host dropped its handle
    };

    // Results of the next starts (error for Failed); Started when empty.
    std::deque<std::pair<Started::Result, uint32_t>> script;
    std::vector<std::shared_ptr<Run>> runs;

    Started start(const std::u16string& parameters, uint64_t ownerWindow, uint32_t ownerPid) override {
        auto run = std::make_shared<Run>(Run{parameters, ownerWindow, ownerPid, std::nullopt, false});
        runs.push_back(run);
        Started started;
        started.result = Started::Result::Started;
        if (!script.empty()) {
            started.result = script.front().first;
            started.error = script.front().second;
            script.pop_front();
        }
        if (started.result == Started::Result::Started) started.process = std::make_unique<Process>(run);
        return started;
    }

private:
    class Process : public ElevatedProcess {
    public:
        explicit Process(std::shared_ptr<Run> run) : run_(std::move(run)) {}
        ~Process() override { run_->closed = true; }
        std::optional<uint32_t> exit_code() override { return run_->exitCode; }

    private:
        std::shared_ptr<Run> run_;
    };
};

}  // namespace qz::control::test
