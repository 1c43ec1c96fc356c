/*
 * Keeps a presence flag for this process and gives access to a registry of consumers in named
 * shared memory. open_consumer_registry fills a ConsumerRegistryView, which holds a named mutex
 * along with the mapping for as long as it stays open. Entries are then read through registry(),
 * and entry_alive tests whether the graph behind an entry still exists.
 */
#pragma once
// STAND-IN until the machine-presence and consumer-registry modules land.
#include "native/channel/channel_codes.h"
#include "native/channel/win_handle.h"

#include <cstdint>

namespace qz {

enum class PresenceResult : uint32_t { Registered = 0, LimitReached = 1, Failed = 2 };

class MachinePresence {
public:
    PresenceResult register_presence(PresenceRole role, uint32_t index, uint32_t limit);
    void close_presence_markers() noexcept;
    const wchar_t* status() const noexcept { return status_; }
    uint32_t lastError() const noexcept { return lastError_; }
    uint64_t gateWaitMs() const noexcept { return gateWaitMs_; }

private:
    bool registered_ = false;
    // Points at string literals, so a pointer from status() stays valid after the object is gone.
    const wchar_t* status_ = L"none";
    uint32_t lastError_ = 0;
    uint64_t gateWaitMs_ = 0;
};

#pragma pack(push, 1)
// A shared memory layout: processes that map it must agree on each offset, hence the packing.
struct ConsumerRegistryEntry {
    uint32_t pid;
    uint32_t reserved;
    uint64_t graphId;
    wchar_t appName[128];
};
struct ConsumerRegistry {
    uint32_t magic;
    uint32_t version;
    ConsumerRegistryEntry entries[64];
};
#pragma pack(pop)
// Each entry is 4 + 4 + 8 + 256 = 272 bytes with a 2-byte wchar_t; 64 of them plus the 8-byte
// header make 17416.
static_assert(sizeof(ConsumerRegistry) == 17416);

class ConsumerRegistryView {
public:
    UniqueHandle lock;
    bool lockOwned = false;
    UniqueHandle mapping;
    MappedView view;
    ConsumerRegistry* registry() const noexcept { return view.as<ConsumerRegistry>(); }
    ~ConsumerRegistryView() { close(); }
    void close() noexcept;
};

bool open_consumer_registry(uint32_t index, bool writable, ConsumerRegistryView& out);
bool entry_alive(uint32_t index, const ConsumerRegistryEntry& entry);

}  // namespace qz
