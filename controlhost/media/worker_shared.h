#pragma once
// What a playback worker shares with the control thread: its status and
// its copy of the slot's Config, each under a mutex of its own, the stop
// flag and the orientation decision. Nothing else crosses the threads.
#include "controlhost/config/config.h"
#include "controlhost/media/media_status.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qz::control {

class WorkerShared {
public:
    enum Decision : uint8_t { NoDecision = 0, Proceed = 1, Cancel = 255 };

    explicit WorkerShared(const Config& config);

    MediaStatus status() const;
    // Changes the status under its mutex.
    template <class F>
    void update_status(F&& change) {
        const std::lock_guard lock(statusMutex_);
        change(status_);
    }

    Config config() const;
    void replace_config(const Config& config);

    // Sets the stop flag, then marks the status stopping.
    void request_stop();
    bool stop_requested() const { return stop_.load(std::memory_order_acquire); }

    // Hands over the decision while the worker waits for one.
    bool decide_orientation(bool proceed);
    Decision decision() const { return static_cast<Decision>(decision_.load(std::memory_order_acquire)); }

    // A worker that could not run to its own end: its status says it ended
    // with `text` (as far as memory allows).
    void end_unexpectedly(const char* text) noexcept;

    // Set by the worker's thread as its very last step.
    void mark_finished() { finished_.store(true, std::memory_order_release); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }

private:
    mutable std::mutex statusMutex_;
    MediaStatus status_;
    mutable std::mutex configMutex_;
    Config config_;
    std::atomic<bool> stop_{false};
    std::atomic<uint8_t> decision_{NoDecision};
    std::atomic<bool> finished_{false};
};

}  // namespace qz::control
