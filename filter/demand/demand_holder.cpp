/*
 * Announces demand through the mere existence of a named event, which hold() keeps open and
 * demand_exists() looks up. Both build the name from the same five arguments, so a different size
 * or group is a different demand.
 */
#include "filter/demand/demand_holder.h"

#include "channel/liveness.h"
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"

namespace qz {

void DemandHolder::hold(uint32_t index, ChannelFormat format, uint32_t width, uint32_t height,
                        const std::wstring& group) {
    std::wstring name = demand_event_name(index, format, width, height, group);
    if (event_ && name == name_) return;
    // Dropped first, so a failed creation leaves nothing held and the next hold() tries again.
    release();
    NamedObject event = create_named_event(name, {.manualReset = true});
    if (!event) return;
    event_ = std::move(event.handle);
    name_ = std::move(name);
}

void DemandHolder::release() noexcept {
    event_.reset();
    name_.clear();
}

bool demand_exists(uint32_t index, ChannelFormat format, uint32_t width, uint32_t height, const std::wstring& group) {
    return object_exists(demand_event_name(index, format, width, height, group), ObjectKind::Event);
}

}  // namespace qz
