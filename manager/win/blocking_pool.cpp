#include "manager/win/blocking_pool.h"

#include <thread>

namespace qz::manager {

void BlockingPool::submit(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!started_) start_threads();
    }
    ready_.notify_one();
}

void BlockingPool::start_threads() {
    started_ = true;
    for (int k = 0; k < kThreads; ++k) std::thread([this] { work(); }).detach();
}

void BlockingPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace qz::manager
