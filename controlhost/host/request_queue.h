#pragma once
// Request lines from the reader thread to the control thread. Bounded: the
// reader waits while it is full, so a control thread blocked in a dialog
// leaves the rest of the input in the pipe. The reader closes it when the
// input ends; the control thread then sees it disconnected.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace qz::control {

class RequestQueue {
public:
    static constexpr size_t kCapacity = 16;

    enum class Result { Line, Timeout, Disconnected };

    // Reader side. false when the queue was abandoned by the control thread.
    bool push(std::string&& line);
    void close();

    // Control side: waits up to `timeout` for a line.
    Result pop(std::string& line, std::chrono::milliseconds timeout);
    // Whether a line waits to be taken.
    bool has_lines();
    // The control thread leaves: a waiting reader returns.
    void abandon();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool closed_ = false;
    bool abandoned_ = false;
};

}  // namespace qz::control
