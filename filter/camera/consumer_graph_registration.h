#pragma once
// One graph's registration as a receiving application of a camera: machine
// presence in the Consumer role plus an entry in the camera's consumer
// registry, alive while the graph's liveness event is open.
#include "channel/consumer_registry.h"
#include "channel/machine_presence.h"

#include <cstdint>

namespace qz {

class ConsumerGraphRegistration {
public:
    enum class Status : uint32_t { None = 0, Registered = 1, LimitReached = 2, Failed = 3 };

    // At most `limit` distinct processes per camera; a process already
    // registered may add graphs while registry slots remain.
    bool register_consumer_graph(uint32_t index, uint32_t limit);
    void unregister_consumer_graph() noexcept;

    bool registered() const noexcept { return entry_.registered(); }
    Status status() const noexcept { return status_; }
    const MachinePresence& presence() const noexcept { return presence_; }

private:
    ConsumerRegistration entry_;
    MachinePresence presence_;
    Status status_ = Status::None;
};

}  // namespace qz
