#pragma once
// The receiving applications of a camera, one per process, from the live
// entries of its consumer registry. Pure (also in the host build).
#include "channel/consumer_registry_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

struct ReceivingApp {
    uint32_t pid = 0;
    uint32_t connections = 0;  // live graphs of that process, at least 1
    std::u16string name;       // the first entry's application name

    bool operator==(const ReceivingApp&) const = default;
};

// Live entries in slot order → one app per pid (its graphs counted, the
// name of its first entry kept), ascending by pid.
std::vector<ReceivingApp> group_receiving_apps(const std::vector<ConsumerRecord>& live);

}  // namespace qz
