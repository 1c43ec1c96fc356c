/*
 * Counts free permits under the signal's mutex, which wait_for also holds while it tests
 * readiness, so a permit returned by ~Hold cannot slip in between a waiter's check and its sleep.
 */
#include "manager/release_content/task/semaphore.h"

namespace qz::content {

Semaphore::Permit::Hold::~Hold() {
    if (!core) return;
    {
        const std::lock_guard lock(core->signal->mutex);
        ++core->free;
    }
    core->signal->changed.notify_all();
}

std::optional<Semaphore::Permit> Semaphore::try_acquire() {
    const std::lock_guard lock(core_->signal->mutex);
    if (core_->free == 0) return std::nullopt;
    --core_->free;
    return Permit(core_);
}

ContentResult<Semaphore::Permit> Semaphore::acquire(const Stop& stop) {
    bool taken = false;
    const auto stopped = wait_for(core_->signal, stop, [&] {
        if (core_->free == 0) return false;
        --core_->free;
        taken = true;
        return true;
    });
    // Without a permit, wait_for has answered the stop's code, so `stopped` holds one here.
    if (!taken) return *stopped;
    return Permit(core_);
}

size_t Semaphore::available() const {
    const std::lock_guard lock(core_->signal->mutex);
    return core_->free;
}

}  // namespace qz::content
