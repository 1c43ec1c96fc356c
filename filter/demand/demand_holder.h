#pragma once
// Demand events: a receiving process holds the event named for its camera
// (or group), connected format and size (demand_event_name) for as long as
// its graph runs; the read-back owner writes only relays whose demand
// exists. Used by one thread (the pump's).
#include "channel/channel_codes.h"
#include "channel/win32/win_handle.h"

#include <cstdint>
#include <string>

namespace qz {

// One held demand event (manual reset, never set: only its existence counts).
class DemandHolder {
public:
    // Holds the named event, closing the one held for another name first.
    // A failed creation holds nothing and is retried on the next call.
    void hold(uint32_t index, ChannelFormat format, uint32_t width, uint32_t height, const std::wstring& group = {});
    void release() noexcept;

    bool held() const noexcept { return static_cast<bool>(event_); }
    const std::wstring& name() const noexcept { return name_; }

private:
    UniqueHandle event_;
    std::wstring name_;
};

// Someone holds the demand. Only ERROR_FILE_NOT_FOUND means absent: any
// other failure (access denied, an object of another type) counts as demand.
bool demand_exists(uint32_t index, ChannelFormat format, uint32_t width, uint32_t height,
                   const std::wstring& group = {});

}  // namespace qz
