#include "controlhost/host/request_queue.h"

#include "controlhost/host/line_framer.h"

namespace qz::control {

bool RequestQueue::push(std::string&& line) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return lines_.size() < kCapacity || abandoned_; });
    if (abandoned_) {
        wipe_bytes(line);
        return false;
    }
    lines_.push_back(std::move(line));
    changed_.notify_all();
    return true;
}

void RequestQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

RequestQueue::Result RequestQueue::pop(std::string& line, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !lines_.empty() || closed_; })) return Result::Timeout;
    // Lines queued before the close still come out; only an empty, closed queue is Disconnected.
    if (lines_.empty()) return Result::Disconnected;
    line = std::move(lines_.front());
    lines_.pop_front();
    changed_.notify_all();
    return Result::Line;
}

bool RequestQueue::has_lines() {
    std::lock_guard lock(mutex_);
    return !lines_.empty();
}

void RequestQueue::abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    for (auto& l : lines_) wipe_bytes(l);
    lines_.clear();
    changed_.notify_all();
}

}  // namespace qz::control
