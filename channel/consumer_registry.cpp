#include "channel/consumer_registry.h"

#include "channel/win32/named_objects.h"
#include "channel/object_names.h"

#include <cstring>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t");

namespace qz {

ConsumerRegistryView open_consumer_registry(uint32_t index, bool writable) {
    MutexHolder lock = acquire_named_mutex(consumer_registry_lock_name(index), kConsumerRegistryLockTimeoutMs);
    if (!lock.owned()) return ConsumerRegistryView(std::move(lock), {}, {}, writable);

    const std::wstring name = consumer_registry_name(index);
    UniqueHandle mapping = writable ? create_named_mapping(name, kConsumerRegistryBytes).handle
                                    : open_named_mapping(name, FILE_MAP_READ).handle;
    if (!mapping) return ConsumerRegistryView(std::move(lock), {}, {}, writable);

    // A section smaller than the block (made by someone else) fails to map.
    MappedView view = map_view(mapping.get(), writable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ, kConsumerRegistryBytes);
    if (!view) return ConsumerRegistryView(std::move(lock), std::move(mapping), {}, writable);
    if (writable) prepare_consumer_registry(*view.as<ConsumerRegistryBlock>());
    return ConsumerRegistryView(std::move(lock), std::move(mapping), std::move(view), writable);
}

bool entry_alive(uint32_t index, const ConsumerRegistryEntry& entry) {
    if (entry.pid == 0 || entry.graphId == 0) return false;
    const NamedObject event = open_named_event(consumer_graph_name(index, entry.pid, entry.graphId));
    return event || event.error == ERROR_ACCESS_DENIED;
}

std::vector<ConsumerRecord> list_live_consumers(uint32_t index) {
    std::vector<ConsumerRecord> live;
    ConsumerRegistryView view = open_consumer_registry(index, false);
    if (!view.mapped()) return live;
    // Work on a private copy: the block belongs to other processes.
    ConsumerRegistryBlock snapshot;
    std::memcpy(&snapshot, view.data(), sizeof snapshot);
    for (ConsumerRecord& r : read_consumer_entries(&snapshot, sizeof snapshot))
        if (entry_alive(index, snapshot.entries[r.slot])) live.push_back(std::move(r));
    return live;
}

ConsumerRegistration::ConsumerRegistration(ConsumerRegistration&& o) noexcept
    : graphEvent_(std::move(o.graphEvent_)),
      mapping_(std::move(o.mapping_)),
      status_(std::exchange(o.status_, ConsumerRegistrationStatus::None)),
      graphId_(o.graphId_),
      slot_(o.slot_) {}

ConsumerRegistration& ConsumerRegistration::operator=(ConsumerRegistration&& o) noexcept {
    if (this != &o) {
        unregister();
        graphEvent_ = std::move(o.graphEvent_);
        mapping_ = std::move(o.mapping_);
        status_ = std::exchange(o.status_, ConsumerRegistrationStatus::None);
        graphId_ = o.graphId_;
        slot_ = o.slot_;
    }
    return *this;
}

void ConsumerRegistration::unregister() noexcept {
    graphEvent_.reset();
    mapping_.reset();
    status_ = ConsumerRegistrationStatus::None;
}

ConsumerRegistration ConsumerRegistration::register_graph(uint32_t index, uint64_t graph_id, std::wstring_view app_name,
                                                          uint32_t app_limit) {
    ConsumerRegistration reg;
    const uint32_t pid = GetCurrentProcessId();

    // 1. Liveness event first; a name that exists already belongs to another
    //    graph of this pid (or a stale one): move to the next id.
    reg.status_ = ConsumerRegistrationStatus::EventFailed;
    for (uint32_t attempt = 0; attempt < kConsumerGraphEventAttempts; ++attempt, ++graph_id) {
        NamedObject event =
            create_named_event(consumer_graph_name(index, pid, graph_id), {.manualReset = true, .initiallySet = true});
        if (!event) return reg;
        if (event.existed) continue;
        reg.graphEvent_ = std::move(event.handle);
        break;
    }
    if (!reg.graphEvent_) return reg;
    reg.graphId_ = graph_id;

    // 2. Under the lock: sweep dead entries, apply the application limit.
    ConsumerRegistryView view = open_consumer_registry(index, true);
    if (!view.lock_owned() || !view.mapped()) {
        reg.status_ =
            view.lock_owned() ? ConsumerRegistrationStatus::MappingFailed : ConsumerRegistrationStatus::LockBusy;
        reg.graphEvent_.reset();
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
        reg.graphEvent_.reset();
        return reg;
    }

    // 3. First free slot; keep the mapping handle for the registration's life.
    const std::optional<uint32_t> slot = first_free_consumer_slot(block);
    if (!slot) {
        reg.status_ = ConsumerRegistrationStatus::RegistryFull;
        reg.graphEvent_.reset();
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
