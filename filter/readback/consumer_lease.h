#pragma once
// The camera's "ConsumerLease" event: the filter whose pump creates it
// while no other holder exists is the camera's read-back owner, until it
// closes the handle or its process ends. Only the owner keeps a handle.
#include "channel/win32/win_handle.h"

#include <cstdint>

namespace qz::readback {

class ConsumerLease {
public:
    enum class Result { Won, Held, HeldElsewhere, Failed };
    // Held: this object already owns it. Failed: the error is in last_error().
    Result try_acquire(uint32_t index);
    void release() noexcept { event_.reset(); }
    bool held() const noexcept { return static_cast<bool>(event_); }
    DWORD last_error() const noexcept { return error_; }

private:
    UniqueHandle event_;
    DWORD error_ = 0;
};

}  // namespace qz::readback
