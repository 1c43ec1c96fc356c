#pragma once
// Named mutexes taken with a time-out, and the guards that hold them. An
// abandoned mutex counts as taken. Holders release on the thread that took
// them. Gate order: administration mutex, management gates (ascending
// index), producer lease (0 ms try), admission gate, registry lock.
#include "channel/win32/win_handle.h"

#include <cstdint>
#include <string>

namespace qz {

// A mutex handle and whether this thread owns it.
class [[nodiscard]] MutexHolder {
public:
    MutexHolder() = default;
    MutexHolder(UniqueHandle handle, bool owned) noexcept : handle_(std::move(handle)), owned_(owned) {}
    ~MutexHolder() { release(); }
    MutexHolder(MutexHolder&& o) noexcept;
    MutexHolder& operator=(MutexHolder&& o) noexcept;
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

    HANDLE handle() const noexcept { return handle_.get(); }
    bool owned() const noexcept { return owned_; }
    // ReleaseMutex when owned, then close the handle (release_mutex_holder).
    void release() noexcept;

private:
    UniqueHandle handle_;
    bool owned_ = false;
};

// The C-style release of a holder: ReleaseMutex when owned, then close.
inline void release_mutex_holder(MutexHolder& holder) noexcept { holder.release(); }
// Same for a heap-allocated holder, which is then freed.
inline void delete_mutex_holder(MutexHolder* holder) noexcept {
    if (!holder) return;
    holder->release();
    delete holder;
}

// CreateMutexW(default security, not owned, name) + wait up to timeout_ms.
[[nodiscard]] MutexHolder acquire_named_mutex(const std::wstring& name, uint32_t timeout_ms);
[[nodiscard]] MutexHolder acquire_management_gate(uint32_t index, uint32_t timeout_ms);

struct [[nodiscard]] AdmissionGateHolder {
    MutexHolder mutex;
    uint32_t lastError = 0;  // 0 owned, 1460 time-out, else the failing call's error
    uint64_t waitMs = 0;
    bool owned() const noexcept { return mutex.owned(); }
};

[[nodiscard]] AdmissionGateHolder acquire_admission_gate(uint32_t timeout_ms = 1000);

// A mutex that someone else keeps open, taken for a scope: waited for at
// most timeout_ms on construction; unlock and relock give it up and take it
// again inside the scope (around a wait). Test the guard for ownership.
class [[nodiscard]] TimedMutexLock {
public:
    TimedMutexLock(HANDLE mutex, uint32_t timeout_ms) noexcept : mutex_(mutex), timeoutMs_(timeout_ms) { relock(); }
    ~TimedMutexLock() { unlock(); }
    TimedMutexLock(const TimedMutexLock&) = delete;
    TimedMutexLock& operator=(const TimedMutexLock&) = delete;

    explicit operator bool() const noexcept { return owned_; }
    bool relock() noexcept;
    void unlock() noexcept;

private:
    HANDLE mutex_;
    uint32_t timeoutMs_;
    bool owned_ = false;
};

}  // namespace qz
