#pragma once
// Layout of a camera's consumer registry mapping (".Consumers.v1") and the
// checks every reader and writer applies to it. Pure data handling, also in
// the host build: application names are UTF-16 code units (char16_t).
//
// The block is written by other processes: readers copy it out and validate
// magic, version and size before looking at an entry; names are read up to
// their NUL or cut at kConsumerAppNameMax units.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

static_assert(std::endian::native == std::endian::little, "registry layout is little-endian");

inline constexpr uint32_t kConsumerRegistryMagic = 0x43565A51u;  // "QZVC"
inline constexpr uint32_t kConsumerRegistryVersion = 1;
inline constexpr uint32_t kConsumerRegistrySlots = 64;
inline constexpr size_t kConsumerAppNameUnits = 128;
inline constexpr size_t kConsumerAppNameMax = kConsumerAppNameUnits - 1;  // units before the NUL

struct ConsumerRegistryEntry {
    uint32_t pid;       // 0 = free slot
    uint32_t reserved;  // 0
    uint64_t graphId;   // 0 = none
    char16_t appName[kConsumerAppNameUnits];
};

struct ConsumerRegistryBlock {
    uint32_t magic;
    uint32_t version;
    ConsumerRegistryEntry entries[kConsumerRegistrySlots];
};

inline constexpr size_t kConsumerRegistryBytes = 17416;

static_assert(sizeof(ConsumerRegistryEntry) == 272);
static_assert(offsetof(ConsumerRegistryEntry, pid) == 0);
static_assert(offsetof(ConsumerRegistryEntry, reserved) == 4);
static_assert(offsetof(ConsumerRegistryEntry, graphId) == 8);
static_assert(offsetof(ConsumerRegistryEntry, appName) == 16);
static_assert(sizeof(ConsumerRegistryBlock) == kConsumerRegistryBytes);
static_assert(offsetof(ConsumerRegistryBlock, entries) == 8);

// One used slot as read from a block.
struct ConsumerRecord {
    uint32_t slot = 0;
    uint32_t pid = 0;
    uint64_t graphId = 0;
    std::u16string appName;

    bool operator==(const ConsumerRecord&) const = default;
};

// True when `size` covers the whole block and magic and version are right.
bool consumer_registry_valid(const void* image, size_t size) noexcept;

// The entry in `slot`, when the image is valid, the slot is below 64 and the
// entry names a graph (pid and graphId both non-zero).
std::optional<ConsumerRecord> read_consumer_entry(const void* image, size_t size, uint32_t slot);

// Every used entry in slot order; an invalid image reads as empty.
std::vector<ConsumerRecord> read_consumer_entries(const void* image, size_t size);

// Writer side, on a block this process has mapped under the registry lock.
// A block with the wrong magic or version is zeroed and re-initialised; a
// valid one is kept. Returns true when it had to be reset.
bool prepare_consumer_registry(ConsumerRegistryBlock& block) noexcept;

// An entry for (pid, graphId) with the name cut to 127 units and a NUL.
ConsumerRegistryEntry make_consumer_entry(uint32_t pid, uint64_t graph_id, std::u16string_view app_name) noexcept;

// First slot with pid 0, or none when all 64 are in use.
std::optional<uint32_t> first_free_consumer_slot(const ConsumerRegistryBlock& block) noexcept;

// Number of distinct non-zero pids among the used entries.
uint32_t distinct_consumer_pids(const ConsumerRegistryBlock& block) noexcept;

}  // namespace qz
