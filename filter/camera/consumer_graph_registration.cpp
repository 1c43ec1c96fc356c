/*
 * Registers a graph in two steps, machine presence first and the camera's registry entry second,
 * and keeps both or neither. A failure in the second step withdraws the first, while the status
 * tells a reached limit from other failures.
 */
#include "filter/camera/consumer_graph_registration.h"

#include "filter/log/host_executable.h"

namespace qz {

bool ConsumerGraphRegistration::register_consumer_graph(uint32_t index, uint32_t limit) {
    if (entry_.registered()) return true;
    // Preset so that the early returns below report a failure without setting it themselves.
    status_ = Status::Failed;
    if (index >= 4 || limit == 0) return false;
    PresenceResult pr = presence_.register_presence(PresenceRole::Consumer, index, limit);
    if (pr == PresenceResult::LimitReached) {
        status_ = Status::LimitReached;
        return false;
    }
    if (pr != PresenceResult::Registered) return false;

    LARGE_INTEGER qpc;
    QueryPerformanceCounter(&qpc);
    // The counter value serves as graph id; the fallback of 1 keeps it non-zero.
    uint64_t graph_id = qpc.QuadPart > 0 ? uint64_t(qpc.QuadPart) : 1;
    entry_ = ConsumerRegistration::register_graph(index, graph_id, host_executable_name(), limit);
    if (entry_.registered()) {
        status_ = Status::Registered;
        return true;
    }
    // The reason is read before unregister() is called on the entry.
    if (entry_.status() == ConsumerRegistrationStatus::AppLimit) status_ = Status::LimitReached;
    entry_.unregister();
    presence_.close_presence_markers();
    return false;
}

void ConsumerGraphRegistration::unregister_consumer_graph() noexcept {
    entry_.unregister();
    presence_.close_presence_markers();
    status_ = Status::None;
}

}  // namespace qz
