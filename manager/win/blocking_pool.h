#pragma once
// The pool for blocking work (control requests, later downloads and cache
// work): a few threads taking jobs in order. The threads are never joined;
// the process ends under them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qz::manager {

class BlockingPool {
public:
    static constexpr int kThreads = 4;

    // Runs `job` on a pool thread.
    void submit(std::function<void()> job);

private:
    void start_threads();
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool started_ = false;
};

}  // namespace qz::manager
