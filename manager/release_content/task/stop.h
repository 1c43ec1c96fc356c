#pragma once
// What ends a wait early: the cancel tokens of the command that waits and
// its deadline. A wait for anything (a result, a permit) goes through
// wait_for, which the tokens wake; a stop reached answers CONTENT_CANCELLED
// (a token, first) or CONTENT_TIMEOUT (the deadline).
#include "manager/release_content/content_error.h"
#include "manager/release_content/task/cancel_token.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qz::content {

using Clock = std::chrono::steady_clock;

class Stop {
public:
    Stop() = default;
    Stop(std::vector<CancelTokenPtr> tokens, Clock::time_point deadline)
        : tokens_(std::move(tokens)), deadline_(deadline) {}

    // The same stop with the earlier of both deadlines.
    Stop until(Clock::time_point deadline) const;
    // The same stop with a deadline `span` from now, when that is earlier.
    Stop within(Clock::duration span) const { return until(Clock::now() + span); }

    // CONTENT_CANCELLED when a token was cancelled, else CONTENT_TIMEOUT
    // when the deadline has passed, else none.
    std::optional<ContentError> reached() const;

    Clock::time_point deadline() const { return deadline_; }
    const std::vector<CancelTokenPtr>& tokens() const { return tokens_; }

private:
    std::vector<CancelTokenPtr> tokens_;
    Clock::time_point deadline_ = Clock::time_point::max();
};

// A mutex and its condition, shared by a waiter and whoever wakes it.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;

    void notify() {
        { const std::lock_guard lock(mutex); }
        changed.notify_all();
    }
};

// Waits until `ready()` (called with the signal's mutex held) or until the
// stop is reached; none when ready, else the stop's code. A token of the
// stop cancelled meanwhile wakes the wait.
std::optional<ContentError> wait_for(const std::shared_ptr<Signal>& signal, const Stop& stop,
                                     const std::function<bool()>& ready);

// Pauses for `span` unless the stop is reached first; none when the pause
// ran out.
std::optional<ContentError> pause(const Stop& stop, Clock::duration span);

// Runs a job in the pool for blocking work; false when it cannot.
using BlockingRunner = std::function<bool(std::function<void()>)>;

}  // namespace qz::content
