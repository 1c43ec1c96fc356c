#pragma once
// A camera's consumer registry: the ".Consumers.v1" mapping of receiving
// graphs, its ".Lock" mutex (25 ms) and the per-graph liveness events.
//
// Owners: `ConsumerRegistryView` holds the lock, the mapping and the view
// for one open-use-close cycle; `ConsumerRegistration` holds one graph's
// liveness event and a mapping handle (which keeps the table in existence)
// for as long as the graph is registered. An entry only counts while its
// liveness event exists; dead entries are swept by the next writer.
#include "channel/consumer_registry_layout.h"
#include "channel/gates.h"
#include "channel/win32/win_handle.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

inline constexpr uint32_t kConsumerRegistryLockTimeoutMs = 25;
inline constexpr uint32_t kConsumerGraphEventAttempts = 16;

class ConsumerRegistryView {
public:
    ConsumerRegistryView() = default;
    ConsumerRegistryView(MutexHolder lock, UniqueHandle mapping, MappedView view, bool writable) noexcept
        : lock_(std::move(lock)), mapping_(std::move(mapping)), view_(std::move(view)), writable_(writable) {}
    ~ConsumerRegistryView() { close(); }
    ConsumerRegistryView(ConsumerRegistryView&&) noexcept = default;
    ConsumerRegistryView& operator=(ConsumerRegistryView&& o) noexcept {
        if (this != &o) {
            close();
            lock_ = std::move(o.lock_);
            mapping_ = std::move(o.mapping_);
            view_ = std::move(o.view_);
            writable_ = o.writable_;
        }
        return *this;
    }

    bool lock_owned() const noexcept { return lock_.owned(); }
    bool mapped() const noexcept { return static_cast<bool>(view_); }
    // The mapped bytes (kConsumerRegistryBytes), or nullptr.
    const void* data() const noexcept { return view_.get(); }
    // The block of a writable view, or nullptr.
    ConsumerRegistryBlock* block() const noexcept { return writable_ ? view_.as<ConsumerRegistryBlock>() : nullptr; }

    // Unmaps the view and hands out the mapping handle; the lock stays held
    // until close().
    UniqueHandle take_mapping() noexcept {
        view_.reset();
        return std::move(mapping_);
    }
    // Unmap, close the mapping, release the lock, close the lock handle.
    void close() noexcept {
        view_.reset();
        mapping_.reset();
        lock_.release();
    }

private:
    MutexHolder lock_;
    UniqueHandle mapping_;
    MappedView view_;
    bool writable_ = false;
};

// Takes the lock (25 ms) and maps the table. Writable: creates the mapping
// when missing and re-initialises a block with the wrong magic or version.
// Read-only: a missing mapping leaves the view unmapped. Without the lock the
// view is unmapped too; callers treat that as "registry unavailable".
ConsumerRegistryView open_consumer_registry(uint32_t index, bool writable);
inline void close_consumer_registry(ConsumerRegistryView& view) noexcept { view.close(); }

// pid and graphId non-zero and the graph's liveness event opens (or is
// refused with ERROR_ACCESS_DENIED: a graph of another user).
bool entry_alive(uint32_t index, const ConsumerRegistryEntry& entry);

// Live entries of camera `index` in slot order; empty when the lock is not
// taken within 25 ms, the mapping is missing or the block is not valid.
std::vector<ConsumerRecord> list_live_consumers(uint32_t index);

enum class ConsumerRegistrationStatus {
    None,  // not registered (default, or after unregister)
    Registered,
    AppLimit,       // other processes already hold app_limit applications
    RegistryFull,   // all 64 slots hold live entries
    LockBusy,       // registry lock not taken within 25 ms
    MappingFailed,  // mapping could not be created or mapped
    EventFailed,    // liveness event not created (or 16 name collisions)
};

// One graph of this process registered in a camera's registry.
class ConsumerRegistration {
public:
    ConsumerRegistration() = default;
    ~ConsumerRegistration() { unregister(); }
    ConsumerRegistration(ConsumerRegistration&&) noexcept;
    ConsumerRegistration& operator=(ConsumerRegistration&&) noexcept;
    ConsumerRegistration(const ConsumerRegistration&) = delete;
    ConsumerRegistration& operator=(const ConsumerRegistration&) = delete;

    // Creates the liveness event (graph id + 1 per name collision, at most
    // 16 attempts), sweeps dead entries, refuses when this process has no
    // live entry and app_limit applications are already registered, and
    // writes the entry into the first free slot. graph_id must be non-zero
    // (a QueryPerformanceCounter value).
    static ConsumerRegistration register_graph(uint32_t index, uint64_t graph_id, std::wstring_view app_name,
                                               uint32_t app_limit = UINT32_MAX);

    ConsumerRegistrationStatus status() const noexcept { return status_; }
    bool registered() const noexcept { return status_ == ConsumerRegistrationStatus::Registered; }
    // The graph id as written (after collisions), and the slot it occupies.
    uint64_t graph_id() const noexcept { return graphId_; }
    uint32_t slot() const noexcept { return slot_; }

    // Closes the liveness event and the mapping handle; writes nothing (the
    // entry is dead from now on and the next writer clears it).
    void unregister() noexcept;

private:
    UniqueHandle graphEvent_;
    UniqueHandle mapping_;
    ConsumerRegistrationStatus status_ = ConsumerRegistrationStatus::None;
    uint64_t graphId_ = 0;
    uint32_t slot_ = 0;
};

}  // namespace qz
