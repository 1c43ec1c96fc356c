/*
 * Sets a flag once and runs the callbacks registered for it. One mutex orders `cancel` and
 * `subscribe`, so a callback is either in the map when the flag is set or run by `subscribe`
 * itself.
 */
#include "manager/release_content/task/cancel_token.h"

#include <utility>
#include <vector>

namespace qz::content {

void CancelToken::cancel() {
    std::vector<std::function<void()>> wakes;
    {
        const std::lock_guard lock(mutex_);
        // A second cancel finds true and wakes nobody.
        if (flag_.exchange(true, std::memory_order_acq_rel)) return;
        // Copied so that they can run after the lock is released; a callback may then unsubscribe
        // without deadlock.
        for (auto& [id, wake] : waiters_) wakes.push_back(wake);
    }
    for (auto& wake : wakes) wake();
}

CancelToken::Subscription CancelToken::subscribe(const std::shared_ptr<CancelToken>& token,
                                                 std::function<void()> wake) {
    {
        const std::lock_guard lock(token->mutex_);
        if (!token->cancelled()) {
            const uint64_t id = ++token->nextId_;
            token->waiters_.emplace(id, std::move(wake));
            return Subscription(token, id);
        }
    }
    // Already cancelled: the empty Subscription returned has nothing to remove.
    wake();
    return {};
}

void CancelToken::unsubscribe(uint64_t id) {
    const std::lock_guard lock(mutex_);
    waiters_.erase(id);
}

CancelToken::Subscription::Subscription(Subscription&& other) noexcept
    : token_(std::move(other.token_)), id_(std::exchange(other.id_, 0)) {}

CancelToken::Subscription& CancelToken::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // Ends its own subscription before taking over the other.
        if (token_) token_->unsubscribe(id_);
        token_ = std::move(other.token_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancelToken::Subscription::~Subscription() {
    if (token_) token_->unsubscribe(id_);
}

}  // namespace qz::content
