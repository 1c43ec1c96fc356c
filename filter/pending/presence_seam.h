/*
 * Records in memory whether presence was registered for a camera index, with a status text for
 * display. register_presence sets the state and close_presence_markers clears the flag. Nothing is
 * shared with other objects or processes.
 */
#pragma once
// STAND-IN until the machine-presence module lands.
#include "native/channel/channel_codes.h"
#include "native/channel/win_handle.h"

#include <cstdint>

namespace qz {

enum class PresenceResult : uint32_t { Registered = 0, LimitReached = 1, Failed = 2 };

class MachinePresence {
public:
    PresenceResult register_presence(PresenceRole role, uint32_t index, uint32_t limit);
    void close_presence_markers() noexcept;
    const wchar_t* status() const noexcept { return status_; }
    uint32_t lastError() const noexcept { return lastError_; }
    uint64_t gateWaitMs() const noexcept { return gateWaitMs_; }

private:
    bool registered_ = false;
    const wchar_t* status_ = L"none";
    uint32_t lastError_ = 0;
    uint64_t gateWaitMs_ = 0;
};

}  // namespace qz
