/*
 * Joins a caller's condition, cancel tokens and a deadline into one wait. wait_for hooks a wake-up
 * onto the tokens, then asks the condition and the stop in turn until one answers; pause is that
 * wait with a condition that stays false.
 */
#include "manager/release_content/task/stop.h"

namespace qz::content {

Stop Stop::until(Clock::time_point deadline) const {
    Stop s = *this;
    if (deadline < s.deadline_) s.deadline_ = deadline;
    return s;
}

std::optional<ContentError> Stop::reached() const {
    for (const auto& token : tokens_)
        if (token && token->cancelled()) return ContentError::Cancelled;
    if (deadline_ != Clock::time_point::max() && Clock::now() >= deadline_) return ContentError::Timeout;
    return std::nullopt;
}

std::optional<ContentError> wait_for(const std::shared_ptr<Signal>& signal, const Stop& stop,
                                     const std::function<bool()>& ready) {
    // Declared outside the locked scope, so the subscriptions end after the mutex is released;
    // their callback takes the same mutex.
    std::vector<CancelToken::Subscription> woken;
    for (const auto& token : stop.tokens())
        if (token) woken.push_back(CancelToken::subscribe(token, [signal] { signal->notify(); }));
    std::optional<ContentError> outcome;
    {
        std::unique_lock lock(signal->mutex);
        for (;;) {
            // Asked before the stop, so a result already there wins over a deadline that passed
            // meanwhile.
            if (ready()) break;
            if ((outcome = stop.reached())) break;
            if (stop.deadline() == Clock::time_point::max())
                signal->changed.wait(lock);
            else
                signal->changed.wait_until(lock, stop.deadline());
        }
    }
    return outcome;
}

std::optional<ContentError> pause(const Stop& stop, Clock::duration span) {
    const auto signal = std::make_shared<Signal>();
    const auto outcome = wait_for(signal, stop.until(Clock::now() + span), [] { return false; });
    // The shortened deadline ran out: the pause is over, the stop is not.
    if (outcome == ContentError::Timeout && !stop.reached()) return std::nullopt;
    return outcome;
}

}  // namespace qz::content
