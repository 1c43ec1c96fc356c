#include "manager/win/blocking_pool.h"

#include <thread>

namespace qz::manager {

void BlockingPool::submit(std::function<void()> job) {
    bool start = false;
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Every idle thread is spoken for by a queued job already: one more.
        if (static_cast<size_t>(idle_) < jobs_.size() && threads_ < kMaxThreads) {
            ++threads_;
            start = true;
        }
    }
    if (start) std::thread([this] { work(); }).detach();
    ready_.notify_one();
}

void BlockingPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            ready_.wait(lock, [this] { return !jobs_.empty(); });
            --idle_;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace qz::manager
