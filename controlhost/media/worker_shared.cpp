#include "controlhost/media/worker_shared.h"

namespace qz::control {

WorkerShared::WorkerShared(const Config& config) : config_(config) { status_.running = true; }

MediaStatus WorkerShared::status() const {
    const std::lock_guard lock(statusMutex_);
    return status_;
}

Config WorkerShared::config() const {
    const std::lock_guard lock(configMutex_);
    return config_;
}

void WorkerShared::replace_config(const Config& config) {
    const std::lock_guard lock(configMutex_);
    config_ = config;
}

void WorkerShared::request_stop() {
    // Stored before the status changes, so whoever sees stopping also finds the flag set.
    stop_.store(true, std::memory_order_release);
    update_status([](MediaStatus& s) {
        if (s.running) s.stopping = true;  // a worker that ended already stays ended
    });
}

void WorkerShared::end_unexpectedly(const char* text) noexcept {
    const std::lock_guard lock(statusMutex_);
    status_.running = status_.stopping = status_.waiting = status_.orientation = false;
    try {
        status_.message = text;
    } catch (...) {
        status_.message.clear();
    }
}

bool WorkerShared::decide_orientation(bool proceed) {
    const std::lock_guard lock(statusMutex_);
    if (!status_.orientation) return false;
    // Stored under the status mutex, so update_status cannot withdraw the question between check
    // and answer.
    decision_.store(proceed ? Proceed : Cancel, std::memory_order_release);
    return true;
}

}  // namespace qz::control
