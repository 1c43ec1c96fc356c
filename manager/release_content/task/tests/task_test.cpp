// The caller's side of blocking work: the first of result, cancel and
// deadline wins, the work is never waited for once the stop is reached;
// permits waited for inside a stop; a lock that an escaping exception
// poisons.
#include "manager/release_content/task/guarded.h"
#include "manager/release_content/task/race.h"
#include "manager/release_content/task/semaphore.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace qz::content {
namespace {

using namespace std::chrono_literals;

class Threads {
public:
    ~Threads() {
        for (auto& t : threads_) t.join();
    }
    BlockingRunner runner() {
        return [this](std::function<void()> job) {
            threads_.emplace_back(std::move(job));
            return true;
        };
    }

private:
    std::vector<std::thread> threads_;
};

TEST(Race, TheFirstOfResultCancelAndDeadlineWins) {
    Threads pool;
    EXPECT_EQ(*race<int>(pool.runner(), Stop(), [] { return ContentResult<int>(7); }), 7);

    // A cancel while the work blocks: the caller returns at once, the work
    // ends later on its own and its result is dropped.
    std::promise<void> release;
    auto blocked = release.get_future().share();
    const auto token = CancelToken::make();
    auto caller = std::async(std::launch::async, [&] {
        return race<int>(pool.runner(), Stop({token}, Clock::time_point::max()), [blocked] {
            blocked.wait();
            return ContentResult<int>(1);
        });
    });
    std::this_thread::sleep_for(20ms);
    token->cancel();
    ASSERT_EQ(caller.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(caller.get().error(), ContentError::Cancelled);

    const auto start = Clock::now();
    const auto late = race<int>(pool.runner(), Stop({}, start + 50ms), [blocked] {
        blocked.wait();
        return ContentResult<int>(2);
    });
    EXPECT_EQ(late.error(), ContentError::Timeout);
    EXPECT_LT(Clock::now() - start, 1s);
    release.set_value();

    EXPECT_EQ(
        race<int>([](std::function<void()>) { return false; }, Stop(), [] { return ContentResult<int>(1); }).error(),
        ContentError::Unavailable);
    EXPECT_EQ(
        race<int>(pool.runner(), Stop(), []() -> ContentResult<int> { throw std::runtime_error("escaped"); }).error(),
        ContentError::Unavailable);
}

TEST(Semaphore, PermitsAreWaitedForInsideAStop) {
    Semaphore permits(1);
    auto first = permits.try_acquire();
    ASSERT_TRUE(first);
    EXPECT_FALSE(permits.try_acquire());
    EXPECT_EQ(permits.acquire(Stop({}, Clock::now() + 20ms)).error(), ContentError::Timeout);

    const auto token = CancelToken::make();
    auto waiter =
        std::async(std::launch::async, [&] { return permits.acquire(Stop({token}, Clock::time_point::max())); });
    std::this_thread::sleep_for(20ms);
    token->cancel();
    EXPECT_EQ(waiter.get().error(), ContentError::Cancelled);

    auto next = std::async(std::launch::async, [&] { return permits.acquire(Stop()); });
    std::this_thread::sleep_for(20ms);
    {
        // A copy shares the permit: it goes back with the last one.
        Semaphore::Permit copy = *first;
        first.reset();
        EXPECT_EQ(next.wait_for(20ms), std::future_status::timeout);
    }
    EXPECT_TRUE(next.get());
}

TEST(Guarded, AnEscapingExceptionPoisonsTheLock) {
    Guarded<int> value;
    **value.lock() = 3;
    try {
        auto held = value.lock();
        **held = 4;
        throw std::runtime_error("half done");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(value.lock());
}

}  // namespace
}  // namespace qz::content
