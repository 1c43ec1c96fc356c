// STAND-IN until the machine-presence and consumer-registry modules land.
#include "filter/pending/presence_registry_seam.h"

#include "native/channel/object_names.h"

#include <cstring>

namespace qz {

// Accepts index 0 to 3 with a non-zero limit. The limit is not compared with a count, so
// LimitReached is not returned here.
PresenceResult MachinePresence::register_presence(PresenceRole, uint32_t index, uint32_t limit) {
    if (index > 3 || limit == 0) return PresenceResult::Failed;
    registered_ = true;
    status_ = L"registered";
    return PresenceResult::Registered;
}

void MachinePresence::close_presence_markers() noexcept { registered_ = false; }

// The view is unmapped before its mapping closes, and the mutex is released last so that the
// memory is no longer in use by then. ReleaseMutex works only on the thread that took the lock.
void ConsumerRegistryView::close() noexcept {
    view.reset();
    mapping.reset();
    if (lockOwned) ReleaseMutex(lock.get());
    lockOwned = false;
    lock.reset();
}

// On success, and also when a later step fails, out keeps the mutex until close() or its
// destructor runs, so keep its lifetime short.
bool open_consumer_registry(uint32_t index, bool writable, ConsumerRegistryView& out) {
    out.close();
    out.lock.reset(CreateMutexW(nullptr, FALSE, consumer_registry_lock_name(index).c_str()));
    if (!out.lock) return false;
    DWORD w = WaitForSingleObject(out.lock.get(), 25);
    // An abandoned mutex is still granted to the waiter; it means that the previous owner ended
    // without releasing it.
    out.lockOwned = (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED);
    if (!out.lockOwned) return false;
    if (writable)
        out.mapping.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                             sizeof(ConsumerRegistry), consumer_registry_name(index).c_str()));
    else
        out.mapping.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, consumer_registry_name(index).c_str()));
    if (!out.mapping) return false;
    out.view.reset(MapViewOfFile(out.mapping.get(), writable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ, 0, 0,
                                 sizeof(ConsumerRegistry)));
    if (!out.view) return false;
    auto* r = out.registry();
    // A newly created mapping is zero-filled, so it fails this test and gets its header here. A
    // different version also wipes the entries.
    if (writable && (std::memcmp(&r->magic, "QZVC", 4) != 0 || r->version != 1)) {
        std::memset(r, 0, sizeof *r);
        std::memcpy(&r->magic, "QZVC", 4);
        r->version = 1;
    }
    return true;
}

bool entry_alive(uint32_t index, const ConsumerRegistryEntry& e) {
    if (!e.pid || !e.graphId) return false;
    HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, consumer_graph_name(index, e.pid, e.graphId).c_str());
    if (h) {
        CloseHandle(h);
        return true;
    }
    // Access denied proves that the event exists though this process may not open it, so the entry
    // counts as alive.
    return GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace qz
