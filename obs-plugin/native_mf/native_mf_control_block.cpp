#include "obs-plugin/native_mf/native_mf_control_block.h"

#include "channel/shared_field.h"
#include "obs-plugin/native_mf/native_mf_message.h"

#include <cstring>

namespace qz_rivu::native_mf {

bool check_control_block(const NativeMfControlBlock& b, uint64_t token) noexcept {
    return std::memcmp(b.magic, kMagic, sizeof kMagic) == 0 && b.version == kControlBlockVersion &&
           b.size == kControlBlockBytes && b.slotCount == kRingSlots && b.sessionToken == token;
}

void stamp_slot(NativeMfControlBlock& block, uint32_t k, uint64_t timestamp_ns, uint64_t sequence) noexcept {
    NativeMfControlBlock::Slot& slot = block.slots[k % kRingSlots];
    qz::shared_store(slot.timestampNs, timestamp_ns, std::memory_order_relaxed);
    qz::shared_store(slot.sequence, sequence, std::memory_order_release);
}

}  // namespace qz_rivu::native_mf
