/*
 * Takes a machine-presence slot for the graph and then an entry in the camera's consumer registry
 * under the host executable's file name. The registry step runs only once presence is held, and
 * its failure closes the presence markers again, so a refused graph leaves nothing behind.
 */
#include "filter/consumer_graph_registration.h"

#include <string>

namespace qz {
namespace {

// File name of the host executable (the part after the last backslash).
std::wstring host_app_name() {
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // The call returns 0 on failure and the buffer size on truncation; both give an empty name
    // rather than a cut-off path.
    path.resize(n < path.size() ? n : 0);
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ConsumerGraphRegistration::register_consumer_graph(uint32_t index, uint32_t limit) {
    // Repeated calls are harmless: an existing entry is kept with its graph id.
    if (entry_.registered()) return true;
    status_ = Failed;
    // Rejected before any presence is taken, so there is nothing to undo.
    if (index >= 4 || limit == 0) return false;
    PresenceResult pr = presence_.register_presence(PresenceRole::Consumer, index, limit);
    if (pr == PresenceResult::LimitReached) {
        status_ = LimitReached;
        return false;
    }
    if (pr != PresenceResult::Registered) return false;

    LARGE_INTEGER qpc;
    QueryPerformanceCounter(&qpc);
    uint64_t graph_id = qpc.QuadPart > 0 ? uint64_t(qpc.QuadPart) : 1;
    entry_ = ConsumerRegistration::register_graph(index, graph_id, host_app_name(), limit);
    if (entry_.registered()) {
        status_ = Registered;
        return true;
    }
    // Only the application limit is singled out; other registry refusals keep the Failed set at
    // the start.
    if (entry_.status() == ConsumerRegistrationStatus::AppLimit) status_ = LimitReached;
    entry_.unregister();
    presence_.close_presence_markers();
    return false;
}

void ConsumerGraphRegistration::unregister_consumer_graph() noexcept {
    entry_.unregister();
    presence_.close_presence_markers();
    status_ = None;
}

}  // namespace qz
