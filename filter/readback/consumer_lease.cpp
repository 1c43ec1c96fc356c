#include "filter/readback/consumer_lease.h"

#include "native/channel/object_names.h"

namespace qz::readback {

ConsumerLease::Result ConsumerLease::try_acquire(uint32_t index) {
    if (event_) return Result::Held;
    UniqueHandle e(CreateEventW(nullptr, TRUE, FALSE, consumer_lease_name(index).c_str()));
    error_ = GetLastError();
    if (!e) return Result::Failed;
    if (error_ == ERROR_ALREADY_EXISTS) return Result::HeldElsewhere;  // closed at once
    error_ = 0;
    event_ = std::move(e);
    return Result::Won;
}

}  // namespace qz::readback
