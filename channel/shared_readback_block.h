#pragma once
// The 32-byte block beside a camera's RGB32 channel header
// (shared_readback_block_name) with which the OBS plug-in announces a
// read-back group: every camera of its target mask carries the same RGB32
// picture, so one receiving process may read it back for all of them.
// Pure layout and protocol: both trees.
//
// Sequence lock: the writer makes the sequence odd, writes the other
// fields, fences, and makes it even again; a copy taken between two equal,
// even reads of the sequence is consistent. Readers live in other
// processes and trust nothing else: the reader's checks below decide
// whether a copy names a group at all.
#include "channel/channel_header.h"
#include "channel/shared_field.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qz {

inline constexpr uint32_t kReadbackBlockMagic = 0x31475253u;  // bytes "SRG1"
inline constexpr uint32_t kReadbackBlockSize = 32;

struct SharedReadbackBlock {
    uint32_t sequence;     // atomic: even while consistent, odd while written
    uint32_t magic;        // "SRG1"; 0 after invalidation
    uint32_t producerPid;  // the plug-in's process, as in the camera's RGB32 header
    uint32_t targetMask;   // bit i: camera index i belongs to the group
    int64_t groupKey;      // performance counter at the session's start; never 0
    int64_t epochQpc;      // epochQpc of this camera's RGB32 header
};

static_assert(sizeof(SharedReadbackBlock) == kReadbackBlockSize);
static_assert(offsetof(SharedReadbackBlock, sequence) == 0);
static_assert(offsetof(SharedReadbackBlock, magic) == 4);
static_assert(offsetof(SharedReadbackBlock, producerPid) == 8);
static_assert(offsetof(SharedReadbackBlock, targetMask) == 12);
static_assert(offsetof(SharedReadbackBlock, groupKey) == 16);
static_assert(offsetof(SharedReadbackBlock, epochQpc) == 24);

// What one block announces.
struct ReadbackGroupFields {
    uint32_t producerPid = 0;
    uint32_t targetMask = 0;
    int64_t groupKey = 0;
    int64_t epochQpc = 0;
};

// Writer (the plug-in, under its output state lock). An odd sequence left
// by a writer that died mid-update is first rounded up to even, so both
// calls always end on an even sequence: a write two above the (rounded)
// start, an invalidation (magic 0) likewise.
void write_readback_block(SharedReadbackBlock& block, const ReadbackGroupFields& fields) noexcept;
void invalidate_readback_block(SharedReadbackBlock& block) noexcept;

// Reader: one sequence-locked copy of a mapped view; none while the writer
// is mid-update (an odd sequence, or one that changed during the copy).
std::optional<SharedReadbackBlock> read_readback_block(const void* view) noexcept;

// The copy announces a group that camera `index` belongs to: magic "SRG1",
// groupKey and producerPid not 0, targetMask below 16 with bit `index` and
// at least one other bit set.
bool readback_block_announces(const SharedReadbackBlock& block, uint32_t index) noexcept;

// The camera's RGB32 header (a copy, taken before now_qpc was read) belongs
// to the same session as the block: a valid header of camera `index`,
// published by the plug-in in RGB32, with the block's producerPid and
// epochQpc, and a heartbeat no older than two counter frequencies (and not
// in the future).
bool readback_header_matches(const ChannelHeader& header, const SharedReadbackBlock& block, uint32_t index,
                             int64_t now_qpc, int64_t qpc_frequency) noexcept;

// Both checks: the group's name (readback_group_name), or empty.
std::wstring readback_group_of(const SharedReadbackBlock& block, const ChannelHeader& header, uint32_t index,
                               int64_t now_qpc, int64_t qpc_frequency);

}  // namespace qz
