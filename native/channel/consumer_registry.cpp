#include "native/channel/consumer_registry.h"

#include "native/channel/object_names.h"

#include <cstring>

// The cast of the application name to char16_t in register_graph relies on this.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t");

namespace qz {

ConsumerRegistryView open_consumer_registry(uint32_t index, bool writable) {
    MutexHolder lock = acquire_named_mutex(consumer_registry_lock_name(index), kConsumerRegistryLockTimeoutMs);
    if (!lock.owned()) return ConsumerRegistryView(std::move(lock), {}, {}, writable);

    const std::wstring name = consumer_registry_name(index);
    UniqueHandle mapping;
    if (writable)
        mapping.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(kConsumerRegistryBytes), name.c_str()));
    else
        mapping.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
    if (!mapping) return ConsumerRegistryView(std::move(lock), {}, {}, writable);

    // A section smaller than the block (made by someone else) fails to map.
    MappedView view(MapViewOfFile(mapping.get(), writable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ, 0, 0,
                                  kConsumerRegistryBytes));
    if (!view) return ConsumerRegistryView(std::move(lock), std::move(mapping), {}, writable);
    if (writable) prepare_consumer_registry(*view.as<ConsumerRegistryBlock>());
    return ConsumerRegistryView(std::move(lock), std::move(mapping), std::move(view), writable);
}

bool entry_alive(uint32_t index, const ConsumerRegistryEntry& entry) {
    if (entry.pid == 0 || entry.graphId == 0) return false;
    UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, consumer_graph_name(index, entry.pid, entry.graphId).c_str()));
    return event || GetLastError() == ERROR_ACCESS_DENIED;
}

std::vector<ConsumerRecord> list_live_consumers(uint32_t index) {
    std::vector<ConsumerRecord> live;
    ConsumerRegistryView view = open_consumer_registry(index, false);
    if (!view.mapped()) return live;
    // Work on a private copy: the block belongs to other processes.
    ConsumerRegistryBlock snapshot;
    std::memcpy(&snapshot, view.data(), sizeof snapshot);
    // Records skip unused slots, so r.slot, not the position in the list, leads back to the entry.
    // The lock stays held during these checks, until `view` is destroyed.
    for (ConsumerRecord& r : read_consumer_entries(&snapshot, sizeof snapshot))
        if (entry_alive(index, snapshot.entries[r.slot])) live.push_back(std::move(r));
    return live;
}

ConsumerRegistration::ConsumerRegistration(ConsumerRegistration&& o) noexcept
    : graph_event_(std::move(o.graph_event_)),
      mapping_(std::move(o.mapping_)),
      status_(std::exchange(o.status_, ConsumerRegistrationStatus::None)),
      graph_id_(o.graph_id_),
      slot_(o.slot_) {}

ConsumerRegistration& ConsumerRegistration::operator=(ConsumerRegistration&& o) noexcept {
    if (this != &o) {
        unregister();
        graph_event_ = std::move(o.graph_event_);
        mapping_ = std::move(o.mapping_);
        status_ = std::exchange(o.status_, ConsumerRegistrationStatus::None);
        graph_id_ = o.graph_id_;
        slot_ = o.slot_;
    }
    return *this;
}

void ConsumerRegistration::unregister() noexcept {
    graph_event_.reset();
    mapping_.reset();
    status_ = ConsumerRegistrationStatus::None;
}

ConsumerRegistration ConsumerRegistration::register_graph(uint32_t index, uint64_t graph_id,
                                                          std::wstring_view app_name, uint32_t app_limit) {
    ConsumerRegistration reg;
    const uint32_t pid = GetCurrentProcessId();

    // 1. Liveness event first; a name that exists already belongs to another
    //    graph of this pid (or a stale one): move to the next id.
    reg.status_ = ConsumerRegistrationStatus::EventFailed;
    for (uint32_t attempt = 0; attempt < kConsumerGraphEventAttempts; ++attempt, ++graph_id) {
        UniqueHandle event(CreateEventW(nullptr, TRUE, TRUE, consumer_graph_name(index, pid, graph_id).c_str()));
        if (!event) return reg;
        if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
        reg.graph_event_ = std::move(event);
        break;
    }
    if (!reg.graph_event_) return reg;
    reg.graph_id_ = graph_id;

    // 2. Under the lock: sweep dead entries, apply the application limit.
    ConsumerRegistryView view = open_consumer_registry(index, true);
    if (!view.lock_owned() || !view.mapped()) {
        reg.status_ = view.lock_owned() ? ConsumerRegistrationStatus::MappingFailed : ConsumerRegistrationStatus::LockBusy;
        reg.graph_event_.reset();
        return reg;
    }
    ConsumerRegistryBlock& block = *view.block();
    bool own = false;
    for (ConsumerRegistryEntry& e : block.entries) {
        const ConsumerRegistryEntry copy = e;
        if (!entry_alive(index, copy))
            std::memset(&e, 0, sizeof e);
        else if (copy.pid == pid)
            own = true;
    }
    if (!own && distinct_consumer_pids(block) >= app_limit) {
        reg.status_ = ConsumerRegistrationStatus::AppLimit;
        reg.graph_event_.reset();
        return reg;
    }

    // 3. First free slot; keep the mapping handle for the registration's life.
    const std::optional<uint32_t> slot = first_free_consumer_slot(block);
    if (!slot) {
        reg.status_ = ConsumerRegistrationStatus::RegistryFull;
        reg.graph_event_.reset();
        return reg;
    }
    const std::u16string_view name(reinterpret_cast<const char16_t*>(app_name.data()), app_name.size());
    block.entries[*slot] = make_consumer_entry(pid, graph_id, name);
    reg.slot_ = *slot;
    reg.mapping_ = view.take_mapping();
    reg.status_ = ConsumerRegistrationStatus::Registered;
    return reg;
}

}  // namespace qz
