#include "channel/shared_readback_block.h"

#include "channel/channel_header_reader.h"
#include "channel/object_names.h"

#include <bit>

namespace qz {
namespace {

// The sequence rounded up to even, then made odd: the fields may change.
uint32_t begin_update(SharedReadbackBlock& b) noexcept {
    const uint32_t s = shared_load(b.sequence, std::memory_order_seq_cst);
    const uint32_t even = s + (s & 1u);
    shared_exchange(b.sequence, even + 1);
    return even;
}

void end_update(SharedReadbackBlock& b, uint32_t even) noexcept {
    shared_fence();
    shared_exchange(b.sequence, even + 2);
}

}  // namespace

void write_readback_block(SharedReadbackBlock& block, const ReadbackGroupFields& f) noexcept {
    const uint32_t s = begin_update(block);
    shared_store(block.magic, kReadbackBlockMagic);
    shared_store(block.producerPid, f.producerPid);
    shared_store(block.targetMask, f.targetMask);
    shared_store(block.groupKey, f.groupKey);
    shared_store(block.epochQpc, f.epochQpc);
    end_update(block, s);
}

void invalidate_readback_block(SharedReadbackBlock& block) noexcept {
    const uint32_t s = begin_update(block);
    shared_store(block.magic, uint32_t{0});
    end_update(block, s);
}

std::optional<SharedReadbackBlock> read_readback_block(const void* view) noexcept {
    if (!view) return std::nullopt;
    const auto& b = *static_cast<const SharedReadbackBlock*>(view);
    SharedReadbackBlock copy{};
    copy.sequence = shared_load(b.sequence, std::memory_order_seq_cst);
    if (copy.sequence & 1u) return std::nullopt;
    shared_fence();
    copy.magic = shared_load(b.magic);
    copy.producerPid = shared_load(b.producerPid);
    copy.targetMask = shared_load(b.targetMask);
    copy.groupKey = shared_load(b.groupKey);
    copy.epochQpc = shared_load(b.epochQpc);
    shared_fence();
    if (shared_load(b.sequence, std::memory_order_seq_cst) != copy.sequence) return std::nullopt;
    return copy;
}

bool readback_block_announces(const SharedReadbackBlock& b, uint32_t index) noexcept {
    return b.magic == kReadbackBlockMagic && b.groupKey != 0 && b.producerPid != 0 && index < kMaxInstances &&
           (b.targetMask >> index & 1u) && b.targetMask < (1u << kMaxInstances) && std::popcount(b.targetMask) >= 2;
}

bool readback_header_matches(const ChannelHeader& h, const SharedReadbackBlock& b, uint32_t index, int64_t now_qpc,
                             int64_t qpc_frequency) noexcept {
    if (!header_identity_valid(h) || h.instanceIndex != index ||
        h.producerKind != static_cast<uint32_t>(ProducerKind::Plugin) ||
        h.activeTransport != static_cast<uint32_t>(ChannelFormat::RGB32) || h.producerPid != b.producerPid ||
        h.epochQpc != b.epochQpc)
        return false;
    const int64_t beat = h.heartbeatQpc;
    // Both positive and now >= beat: the difference cannot overflow.
    return beat > 0 && qpc_frequency > 0 && now_qpc >= beat && now_qpc - beat <= 2 * qpc_frequency;
}

std::wstring readback_group_of(const SharedReadbackBlock& block, const ChannelHeader& header, uint32_t index,
                               int64_t now_qpc, int64_t qpc_frequency) {
    if (!readback_block_announces(block, index) ||
        !readback_header_matches(header, block, index, now_qpc, qpc_frequency))
        return {};
    return readback_group_name(block.producerPid, block.groupKey);
}

}  // namespace qz
