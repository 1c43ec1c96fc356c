#pragma once
// The control thread's loop: reap finished workers, look at the elevated
// run, poll the camera settings once a second (the automatic sync, not
// before the manager's first requests are answered, its consent prompt
// owned by the manager's window), end once the input has ended and nothing
// runs, and answer one queued request per turn with one reply line.
#include "controlhost/host/host_state.h"
#include "controlhost/host/request_queue.h"

#include <string_view>

namespace qz::control {

// Standard output: one reply line per call, newline included. false when
// the write failed.
class LineWriter {
public:
    virtual ~LineWriter() = default;
    virtual bool write_line(std::string_view line) = 0;
};

class HostLoop {
public:
    static constexpr int64_t kReceiveDeadlineMs = 50;
    static constexpr int64_t kSettingsPollNs = 1'000'000'000;
    // How long the loop waits for stopping workers once the input has
    // ended: a worker stuck in a native call must not keep the session's
    // mutex from the next manager's control host. A pending elevated run is
    // waited for in any case.
    static constexpr int64_t kDrainLimitNs = 3'000'000'000;

    HostLoop(HostState& state, HostServices& services, RequestQueue& queue, LineWriter& out)
        : state_(state), services_(services), queue_(queue), out_(out) {}

    // Runs until the loop decides to end; the exit code (0). Workers may
    // still run when the drain limit ended it: the caller then ends the
    // process under them.
    int run();

    // One turn; false when the loop ends.
    bool turn();

private:
    void reap_workers();
    void poll_settings();
    void end_input();
    bool drained();

    HostState& state_;
    HostServices& services_;
    RequestQueue& queue_;
    LineWriter& out_;
    bool answered_ = false;    // some request has been answered
    int64_t drainStart_ = -1;  // when inputEnded was first seen
};

}  // namespace qz::control
