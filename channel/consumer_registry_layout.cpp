#include "channel/consumer_registry_layout.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

const unsigned char* bytes(const void* image) { return static_cast<const unsigned char*>(image); }

uint32_t load_u32(const void* image, size_t offset) {
    uint32_t v;
    std::memcpy(&v, bytes(image) + offset, sizeof v);
    return v;
}

// Name up to its NUL; an unterminated name is cut at kConsumerAppNameMax.
std::u16string entry_name(const ConsumerRegistryEntry& e) {
    const char16_t* begin = e.appName;
    const char16_t* end = std::find(begin, begin + kConsumerAppNameMax, u'\0');
    return std::u16string(begin, end);
}

}  // namespace

bool consumer_registry_valid(const void* image, size_t size) noexcept {
    if (!image || size < kConsumerRegistryBytes) return false;
    return load_u32(image, offsetof(ConsumerRegistryBlock, magic)) == kConsumerRegistryMagic &&
           load_u32(image, offsetof(ConsumerRegistryBlock, version)) == kConsumerRegistryVersion;
}

std::optional<ConsumerRecord> read_consumer_entry(const void* image, size_t size, uint32_t slot) {
    if (slot >= kConsumerRegistrySlots || !consumer_registry_valid(image, size)) return std::nullopt;
    ConsumerRegistryEntry e;
    std::memcpy(&e, bytes(image) + offsetof(ConsumerRegistryBlock, entries) + size_t{slot} * sizeof e, sizeof e);
    if (e.pid == 0 || e.graphId == 0) return std::nullopt;
    return ConsumerRecord{slot, e.pid, e.graphId, entry_name(e)};
}

std::vector<ConsumerRecord> read_consumer_entries(const void* image, size_t size) {
    std::vector<ConsumerRecord> out;
    if (!consumer_registry_valid(image, size)) return out;
    for (uint32_t slot = 0; slot < kConsumerRegistrySlots; ++slot)
        if (auto r = read_consumer_entry(image, size, slot)) out.push_back(std::move(*r));
    return out;
}

bool prepare_consumer_registry(ConsumerRegistryBlock& block) noexcept {
    if (block.magic == kConsumerRegistryMagic && block.version == kConsumerRegistryVersion) return false;
    std::memset(&block, 0, sizeof block);
    block.magic = kConsumerRegistryMagic;
    block.version = kConsumerRegistryVersion;
    return true;
}

ConsumerRegistryEntry make_consumer_entry(uint32_t pid, uint64_t graph_id, std::u16string_view app_name) noexcept {
    ConsumerRegistryEntry e{};
    e.pid = pid;
    e.graphId = graph_id;
    const size_t n = std::min(app_name.size(), kConsumerAppNameMax);
    std::copy_n(app_name.data(), n, e.appName);
    return e;
}

std::optional<uint32_t> first_free_consumer_slot(const ConsumerRegistryBlock& block) noexcept {
    for (uint32_t slot = 0; slot < kConsumerRegistrySlots; ++slot)
        if (block.entries[slot].pid == 0) return slot;
    return std::nullopt;
}

uint32_t distinct_consumer_pids(const ConsumerRegistryBlock& block) noexcept {
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < kConsumerRegistrySlots; ++slot) {
        const uint32_t pid = block.entries[slot].pid;
        if (pid == 0) continue;
        bool seen = false;
        for (uint32_t earlier = 0; earlier < slot && !seen; ++earlier) seen = block.entries[earlier].pid == pid;
        if (!seen) ++count;
    }
    return count;
}

}  // namespace qz
