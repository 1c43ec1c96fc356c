/*
 * Finds out which read-back group a camera belongs to from two read-only views that stay mapped
 * between calls. A read opens them when they are missing or belong to another camera, then copies
 * the block and the header and has both judged against the current counter. Each failure yields an
 * empty group.
 */
#include "filter/readback/readback_group_reader.h"

#include "channel/channel_header_reader.h"
#include "channel/object_names.h"
#include "channel/shared_readback_block.h"
#include "channel/win32/named_objects.h"

namespace qz::readback {

ReadbackGroupReader::ReadbackGroupReader() {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    qpcFrequency_ = f.QuadPart;
}

void ReadbackGroupReader::unmap() noexcept {
    blockView_.reset();
    blockMapping_.reset();
    header_.reset();
}

void ReadbackGroupReader::close() noexcept {
    unmap();
    // With camera_ at 4 the retry test does not match, so the next read opens without waiting.
    camera_ = 4;
    retryTick_ = 0;
}

ReadbackGroup ReadbackGroupReader::read(uint32_t index) {
    if (index >= kMaxInstances) return {};
    if (!header_.valid() || !blockView_ || camera_ != index) {
        // A failed open at tick 1000 holds off the same camera until 1250; a change of camera goes
        // past this test at once.
        const uint64_t now = GetTickCount64();
        if (camera_ == index && now < retryTick_) return {};
        close();
        camera_ = index;
        retryTick_ = now + kGroupOpenRetryMs;
        header_ = ChannelHeaderMapping::open(ChannelFormat::RGB32, index, ChannelHeaderMapping::Access::ReadOnly);
        blockMapping_ = open_named_mapping(shared_readback_block_name(index), FILE_MAP_READ).handle;
        if (blockMapping_) blockView_ = map_view(blockMapping_.get(), FILE_MAP_READ, kReadbackBlockSize);
        if (!header_.valid() || !blockView_) {
            unmap();  // camera and retry time stay: the next try comes 250 ms later
            return {};
        }
    }
    const auto block = read_readback_block(blockView_.get());
    if (!block) return {};  // caught mid-update: no group this time
    // The header's heartbeat is taken before the counter it is compared with.
    const ChannelHeader header = copy_channel_header(header_.view());
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    ReadbackGroup group{readback_group_of(*block, header, index, now.QuadPart, qpcFrequency_), 0};
    if (!group.name.empty()) group.targetMask = block->targetMask;
    return group;
}

}  // namespace qz::readback
