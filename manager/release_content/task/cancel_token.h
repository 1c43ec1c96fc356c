#pragma once
// The cancel token of a pending open, a session or a load: a flag that is
// set once, and the waiters that setting it wakes. The command that owns a
// token cancels it; the tasks that race their work against it subscribe.
// Any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace qz::content {

class CancelToken {
public:
    static std::shared_ptr<CancelToken> make() { return std::make_shared<CancelToken>(); }

    // Sets the flag (once) and wakes every waiter.
    void cancel();
    bool cancelled() const noexcept { return flag_.load(std::memory_order_acquire); }

    // While it lives, `wake` runs when the token is cancelled (at once, on
    // this thread, when it already is). `wake` runs without the token's
    // lock and must not take a lock that the subscriber holds while it
    // ends the subscription.
    class [[nodiscard]] Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

    private:
        friend class CancelToken;
        Subscription(std::shared_ptr<CancelToken> token, uint64_t id) : token_(std::move(token)), id_(id) {}
        std::shared_ptr<CancelToken> token_;
        uint64_t id_ = 0;
    };
    static Subscription subscribe(const std::shared_ptr<CancelToken>& token, std::function<void()> wake);

private:
    void unsubscribe(uint64_t id);

    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::map<uint64_t, std::function<void()>> waiters_;
    uint64_t nextId_ = 0;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

}  // namespace qz::content
