/*
 * Holds one demand event at a time and looks up others by name, with the format given as a plain
 * number. hold releases the old event before creating the next, so a failed creation leaves none
 * held.
 */
#include "filter/demand_events.h"

#include "native/channel/liveness.h"

namespace qz {

void DemandHolder::hold(uint32_t index, uint32_t format, uint32_t width, uint32_t height, const std::wstring& group) {
    std::wstring name = demand_event_name(index, format, width, height, group);
    if (event_ && name == name_) return;
    release();
    // CreateEventW opens the event if the name already exists, so several holders can share one
    // demand.
    UniqueHandle ev(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    if (!ev) return;
    event_ = std::move(ev);
    name_ = std::move(name);
    index_ = index;
    format_ = format;
    width_ = width;
    height_ = height;
}

void DemandHolder::release() noexcept {
    event_.reset();
    name_.clear();
}

bool demand_exists(uint32_t index, uint32_t format, uint32_t width, uint32_t height, const std::wstring& group) {
    return object_exists(demand_event_name(index, format, width, height, group), ObjectKind::Event);
}

}  // namespace qz
