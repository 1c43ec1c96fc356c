/*
 * Defines the name, validation and write order of the shared consumer-request block. A creator
 * initialises the header once, and writers then check it and store clamped values. The magic field
 * is written last in the header and the active flag last in a request, so each marks the fields
 * before it as filled in. Closing clears a request only for the process whose id it carries.
 */
#include "filter/consumer_request_block.h"

#include "filter/shared_block_fields.h"

#include <algorithm>
#include <cstring>

namespace qz::request {

std::wstring consumer_request_name(uint32_t index) {
    // Names count from 1 and stop at 4: index 0 gives 1, index 3 or more gives 4. The 64-bit
    // addition keeps the largest uint32_t from wrapping to 0.
    return L"Local\\QZLAB.QZVCAM.Instance." + std::to_wstring(std::min<uint64_t>(uint64_t{index} + 1, 4)) +
           L".ConsumerRequest.v3";
}

RequestValues clamp_request(uint32_t format, uint32_t pid, uint32_t width, uint32_t height, uint32_t fpsNumerator,
                            uint32_t fpsDenominator, int64_t qpc) {
    RequestValues v;
    v.format = format;
    v.pid = pid;
    // Out-of-range input is corrected, not rejected: a width of 0 becomes 1 and anything above
    // kMaxDimension becomes kMaxDimension.
    v.width = std::clamp<uint32_t>(width, 1, kMaxDimension);
    v.height = std::clamp<uint32_t>(height, 1, kMaxDimension);
    v.fpsNumerator = std::max<uint32_t>(fpsNumerator, 1);
    // At least 1, so the stored rate can be divided without a zero check.
    v.fpsDenominator = std::max<uint32_t>(fpsDenominator, 1);
    v.updatedQpc = qpc;
    return v;
}

void initialise_block(uint8_t* block, uint32_t index) {
    std::memset(block, 0, kBlockBytes);
    store_field<uint32_t>(block + off::version, kVersion);
    store_field<uint32_t>(block + off::size, kBlockBytes);
    store_field<uint32_t>(block + off::instanceIndex, index);
    // Keeps the magic store behind the header stores; otherwise another process could accept a
    // block whose size or index is still zero.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    store_field<uint32_t>(block + off::magic, kMagic);
}

bool block_matches(const uint8_t* block, uint32_t index) {
    return load_field<uint32_t>(block + off::magic) == kMagic &&
           load_field<uint32_t>(block + off::version) == kVersion &&
           load_field<uint32_t>(block + off::size) == kBlockBytes &&
           load_field<uint32_t>(block + off::instanceIndex) == index;
}

void write_request(uint8_t* block, const RequestValues& v) {
    store_field<uint32_t>(block + off::requestedFormat, v.format);
    store_field<uint32_t>(block + off::consumerPid, v.pid);
    store_field<uint32_t>(block + off::width, v.width);
    store_field<uint32_t>(block + off::height, v.height);
    store_field<uint32_t>(block + off::fpsNumerator, v.fpsNumerator);
    store_field<uint32_t>(block + off::fpsDenominator, v.fpsDenominator);
    __atomic_store_n(reinterpret_cast<int64_t*>(block + off::updatedQpc), v.updatedQpc, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    // Set after the values and their timestamp. On an update the flag may already be 1, so it
    // marks a request as present, not as changed.
    __atomic_store_n(reinterpret_cast<int32_t*>(block + off::active), 1, __ATOMIC_SEQ_CST);
}

void close_request(uint8_t* block, uint32_t index, uint32_t pid) {
    // If another process has since written its own request, the ids differ and that request stays
    // active.
    if (!block_matches(block, index) || load_field<uint32_t>(block + off::consumerPid) != pid) return;
    __atomic_store_n(reinterpret_cast<int32_t*>(block + off::active), 0, __ATOMIC_SEQ_CST);
    // Cleared after the flag, so a second close with the same non-zero pid finds no match and does
    // nothing.
    store_field<uint32_t>(block + off::consumerPid, 0u);
}

}  // namespace qz::request
