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

    HostLoop(HostState& state, HostServices& services, RequestQueue& queue, LineWriter& out)
        : state_(state), services_(services), queue_(queue), out_(out) {}

    // Runs until the loop decides to end; the exit code (0).
    int run();

    // One turn; false when the loop ends.
    bool turn();

private:
    void reap_workers();
    void poll_settings();
    void end_input();

    HostState& state_;
    HostServices& services_;
    RequestQueue& queue_;
    LineWriter& out_;
    bool answered_ = false;  // some request has been answered
};

}  // namespace qz::control
