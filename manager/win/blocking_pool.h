#pragma once
// The pool for blocking work (control requests, release content's
// downloads, cache work and the tasks that wait for them): jobs run in
// order on idle threads; when none is idle a new thread starts, up to
// kMaxThreads, so that a task that waits for a job of its own never waits
// for a thread. Threads stay for later jobs and are never joined: the
// process ends under them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qz::manager {

class BlockingPool {
public:
    static constexpr int kMaxThreads = 256;

    // Runs `job` on a pool thread.
    void submit(std::function<void()> job);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    int threads_ = 0;
    int idle_ = 0;
};

}  // namespace qz::manager
