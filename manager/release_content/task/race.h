#pragma once
// The caller's side of every blocking step: the work runs in the pool for
// blocking work, and the caller takes the first of its result, a cancelled
// token and the deadline. A closed handle does not interrupt a blocked
// network call, so the work is never waited for once the stop is reached:
// it notices the stop itself (at its next chunk, or when its own time-out
// ends a blocked call), ends on its own and its late result is dropped.
#include "manager/release_content/task/stop.h"

#include <optional>
#include <utility>

namespace qz::content {

// The work's result, CONTENT_CANCELLED or CONTENT_TIMEOUT when the stop
// came first, CONTENT_UNAVAILABLE when the work could not run or threw.
template <class T>
ContentResult<T> race(const BlockingRunner& run, const Stop& stop, std::function<ContentResult<T>()> work) {
    if (const auto early = stop.reached()) return *early;
    struct Shared {
        std::shared_ptr<Signal> signal = std::make_shared<Signal>();
        std::optional<ContentResult<T>> result;
    };
    const auto shared = std::make_shared<Shared>();
    const bool started = run([shared, work = std::move(work)] {
        std::optional<ContentResult<T>> result;
        try {
            result.emplace(work());
        } catch (...) {
            result.emplace(ContentError::Unavailable);
        }
        {
            const std::lock_guard lock(shared->signal->mutex);
            shared->result = std::move(result);
        }
        shared->signal->changed.notify_all();
    });
    if (!started) return ContentError::Unavailable;
    const auto stopped = wait_for(shared->signal, stop, [&] { return shared->result.has_value(); });
    if (stopped) return *stopped;
    const std::lock_guard lock(shared->signal->mutex);
    return std::move(*shared->result);
}

}  // namespace qz::content
