#pragma once
// A value behind one mutex that an escaping exception poisons: whoever
// held the lock when an exception left its scope may have left the value
// half changed, so every later lock answers none (the callers' "lock
// poisoned" branch) and the value is not repaired.
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace qz::content {

template <class T>
class Guarded {
public:
    class [[nodiscard]] Access {
    public:
        Access(Access&& other) noexcept
            : lock_(std::move(other.lock_)), owner_(std::exchange(other.owner_, nullptr)), entered_(other.entered_) {}
        Access& operator=(Access&&) = delete;
        ~Access() {
            if (owner_ && std::uncaught_exceptions() > entered_) owner_->poisoned_ = true;
        }
        // The poison is set before the lock is released (members end in
        // reverse order).
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Access(Guarded& owner) : lock_(owner.mutex_), owner_(&owner), entered_(std::uncaught_exceptions()) {}
        std::unique_lock<std::mutex> lock_;
        Guarded* owner_;
        int entered_;
    };

    // The value under the lock, or none when the lock is poisoned.
    std::optional<Access> lock() {
        Access access(*this);
        if (poisoned_) return std::nullopt;
        return std::optional<Access>(std::move(access));
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace qz::content
