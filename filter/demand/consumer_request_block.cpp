/*
 * Prepares request values and stores them field by field in a block that other processes may map.
 * A new block goes through initialise_block once; block_matches then tells whether a block has
 * this layout and index. write_request may follow any number of times, and close_request withdraws
 * the request. write_request does no checks, so callers test the block and clamp the values first.
 */
#include "filter/demand/consumer_request_block.h"

#include "channel/shared_field.h"

#include <algorithm>
#include <cstring>

namespace qz::request {

RequestValues clamp_request(ChannelFormat format, uint32_t pid, uint32_t width, uint32_t height, uint32_t fpsNumerator,
                            uint32_t fpsDenominator, int64_t qpc) {
    RequestValues v;
    v.format = format;
    v.pid = pid;
    // A width of 0 becomes 1 and 10000 becomes 8192; a rate of 0/0 becomes 1/1.
    v.width = std::clamp<uint32_t>(width, 1, kMaxDimension);
    v.height = std::clamp<uint32_t>(height, 1, kMaxDimension);
    v.fpsNumerator = std::max<uint32_t>(fpsNumerator, 1);
    v.fpsDenominator = std::max<uint32_t>(fpsDenominator, 1);
    v.updatedQpc = qpc;
    return v;
}

void initialise_block(ConsumerRequestBlock& block, uint32_t index) {
    // Zeroing clears magic, so block_matches fails until the last store below, and active starts
    // at 0.
    std::memset(&block, 0, kBlockBytes);
    shared_store(block.version, kVersion);
    shared_store(block.size, kBlockBytes);
    shared_store(block.instanceIndex, index);
    shared_fence();
    shared_store(block.magic, kMagic);
}

bool block_matches(const ConsumerRequestBlock& block, uint32_t index) {
    return shared_load(block.magic) == kMagic && shared_load(block.version) == kVersion &&
           shared_load(block.size) == kBlockBytes && shared_load(block.instanceIndex) == index;
}

void write_request(ConsumerRequestBlock& block, const RequestValues& v) {
    constexpr auto kSeqCst = std::memory_order_seq_cst;
    shared_store(block.requestedFormat, static_cast<uint32_t>(v.format));
    shared_store(block.consumerPid, v.pid);
    shared_store(block.width, v.width);
    shared_store(block.height, v.height);
    shared_store(block.fpsNumerator, v.fpsNumerator);
    shared_store(block.fpsDenominator, v.fpsDenominator);
    shared_store(block.updatedQpc, v.updatedQpc, kSeqCst);
    shared_fence();
    shared_store(block.active, 1, kSeqCst);
}

void close_request(ConsumerRequestBlock& block, uint32_t index, uint32_t pid) {
    // A different pid means another process wrote the latest request, which must stay active.
    if (!block_matches(block, index) || shared_load(block.consumerPid) != pid) return;
    shared_store(block.active, 0, std::memory_order_seq_cst);
    shared_store(block.consumerPid, 0u);
}

}  // namespace qz::request
