/*
 * Ownership goes to whoever creates the named event; its signalled state plays no part.
 */
#include "filter/readback/consumer_lease.h"

#include "channel/win32/named_objects.h"
#include "channel/object_names.h"

namespace qz::readback {

ConsumerLease::Result ConsumerLease::try_acquire(uint32_t index) {
    if (event_) return Result::Held;
    NamedObject e = create_named_event(consumer_lease_name(index), {.manualReset = true});
    if (!e) {
        error_ = e.error;
        return Result::Failed;
    }
    // A loser's handle must not be kept: it would hold the name alive after the owner left.
    if (e.existed) {
        error_ = ERROR_ALREADY_EXISTS;
        return Result::HeldElsewhere;  // closed at once
    }
    error_ = 0;
    event_ = std::move(e.handle);
    return Result::Won;
}

}  // namespace qz::readback
