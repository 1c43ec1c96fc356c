#include "native/usage/usage_queries.h"

#include "channel/consumer_registry.h"
#include "channel/liveness.h"

namespace qz {

CameraUsage read_camera_usage(uint32_t index) {
    CameraUsage usage;
    usage.producer = producer_present(index);
    usage.consumer = receivers_present(index);
    // Free only when, tested again now, nobody produces or receives and the
    // lease can be taken.
    usage.busy = usage.producer || usage.consumer || producer_present(index) || receivers_present(index) ||
                 producer_lease_held(index);
    return usage;
}

std::vector<ReceivingApp> list_instance_apps(uint32_t index) {
    return group_receiving_apps(list_live_consumers(index));
}

}  // namespace qz
