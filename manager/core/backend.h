#pragma once
// `Backend`: the manager's one connection to the control host (its process,
// its two pipe ends, the reply buffer) under one lock, and the `shutDown`
// flag. Requests run one at a time under the lock, each reading the reply
// line that its own line got.
#include "manager/core/control_pipe.h"
#include "manager/core/control_request.h"
#include "manager/core/reply_reader.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qz::manager {

// A reply of the control host as received, or the user text of a failure.
struct ControlOutcome {
    std::optional<Json> reply;
    std::string error;

    static ControlOutcome replied(Json value) { return {std::move(value), {}}; }
    static ControlOutcome failed(std::string text) { return {std::nullopt, std::move(text)}; }
    explicit operator bool() const { return reply.has_value(); }
};

class Backend {
public:
    // What the lock guards.
    struct Connection {
        std::unique_ptr<ControlChild> child;  // none until the first request
        ReplyReader reader;
        // A write failed, or the output ended or failed: the pipe is never
        // read again, later requests answer from the child's state.
        bool broken = false;
    };

    // Set once a "shutdown" request was answered with "ok" true; never
    // cleared. Read without the lock.
    bool shut_down() const { return shutDown_.load(std::memory_order_acquire); }
    // A control host was started (it may have ended since). Read without
    // the lock.
    bool started() const { return started_.load(std::memory_order_acquire); }

    // `run_control_request`: blocks on the lock.
    ControlOutcome run(ControlPlatform& platform, const Json& request);

    // The lock held across several exchanges (the update's hand-off), which
    // never start a control host.
    class [[nodiscard]] Held {
    public:
        bool started() const { return owner_->started(); }
        // One request line and its reply on the started host's connection.
        ControlOutcome exchange(const Json& request);
        // Sets `shutDown`: window "main" may close.
        void mark_shut_down() { owner_->shutDown_.store(true, std::memory_order_release); }

    private:
        friend class Backend;
        Held(Backend& owner, std::unique_lock<std::mutex> lock) : lock_(std::move(lock)), owner_(&owner) {}
        std::unique_lock<std::mutex> lock_;
        Backend* owner_;
    };
    // Blocks on the lock; none when it is poisoned.
    std::optional<Held> hold();

    // `finish_exit`'s question, without waiting: nullopt when the manager
    // may end now, else the refusal text.
    std::optional<std::string> exit_refusal();

private:
    std::mutex mutex_;
    bool poisoned_ = false;  // an exception escaped while the lock was held
    Connection connection_;
    std::atomic<bool> shutDown_{false};
    std::atomic<bool> started_{false};
};

// Writes one request line and reads its reply line (`exchange_control_line`).
ControlOutcome exchange_control_line(Backend::Connection& connection, const Json& request);

}  // namespace qz::manager
