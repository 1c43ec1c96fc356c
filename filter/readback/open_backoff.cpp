/*
 * Tracks one failure streak for one texture identity: failed sets the next allowed tick, may_try
 * compares against it, and succeeded clears both.
 */
#include "filter/readback/open_backoff.h"

#include <algorithm>

namespace qz::readback {

bool OpenBackoff::may_try(uint64_t nowMs, TextureIdentity id) const noexcept {
    return failures_ == 0 || !(id == id_) || nowMs >= retryAtMs_;
}

bool OpenBackoff::failed(uint64_t nowMs, TextureIdentity id) noexcept {
    const bool newStreak = failures_ == 0 || !(id == id_);
    if (newStreak) {
        failures_ = 0;
        delayMs_ = kFirstRetryMs;
    } else {
        // Repeated failures wait 50, 100, 200, 400, 800, 1600 and then 2000 ms.
        delayMs_ = std::min(delayMs_ * 2, kMaxRetryMs);
    }
    ++failures_;
    id_ = id;
    retryAtMs_ = nowMs + delayMs_;
    return newStreak;
}

void OpenBackoff::succeeded() noexcept {
    failures_ = 0;
    delayMs_ = 0;
    retryAtMs_ = 0;
    id_ = {};
}

}  // namespace qz::readback
