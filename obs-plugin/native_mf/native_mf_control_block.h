#pragma once
// NativeMfControlBlock: the 256-byte mapping "<base>.Control" that the Media
// Foundation camera server creates for a session. The plug-in checks its
// head once and then writes, for each ring slot it fills, the frame's
// timestamp and sequence number while it holds that slot's texture (key 0).
// The block is shared with another process: its head is checked on a copy,
// and the slot fields are written atomically. Pure: both trees.
#include <cstddef>
#include <cstdint>

namespace qz_rivu::native_mf {

inline constexpr uint32_t kControlBlockVersion = 2;
inline constexpr uint32_t kControlBlockBytes = 256;

struct NativeMfControlBlock {
    struct Slot {
        uint64_t sequence;     // frameSequence after the frame was copied in
        uint64_t timestampNs;  // the frame's timestamp
        uint8_t unused[48];
    };
    char magic[4];  // "QMF1"
    uint32_t version;
    uint32_t size;
    uint32_t slotCount;
    uint64_t sessionToken;
    uint8_t unused[40];
    Slot slots[3];
};
static_assert(sizeof(NativeMfControlBlock) == kControlBlockBytes);
static_assert(offsetof(NativeMfControlBlock, sessionToken) == 16);
static_assert(offsetof(NativeMfControlBlock, slots) == 64);
static_assert(offsetof(NativeMfControlBlock, slots[1].timestampNs) == 136);

// Magic "QMF1", version 2, size 256, three slots and the reply's token.
bool check_control_block(const NativeMfControlBlock& copy, uint64_t token) noexcept;

// Slot k's stamps, timestamp first, both atomic.
void stamp_slot(NativeMfControlBlock& block, uint32_t k, uint64_t timestamp_ns, uint64_t sequence) noexcept;

}  // namespace qz_rivu::native_mf
