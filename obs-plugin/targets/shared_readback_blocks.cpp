/*
 * Announces an RGB32 read-back group through one named mapping per camera and tests which cameras
 * follow it. prepare() picks the key and group name, write() then fills a camera's block, and
 * follows() looks for that camera's event on each call; without an active group the last two
 * return false.
 */
#include "obs-plugin/targets/shared_readback_blocks.h"

#include "channel/liveness.h"
#include "channel/object_names.h"
#include "channel/win32/named_objects.h"

#include <algorithm>

void SharedReadbackBlocks::prepare(uint32_t mask, uint32_t pid, int64_t now_qpc) {
    // invalidate() leaves key_ alone, so the last key is a floor for the next: with key_ 500 and a
    // counter still at 500, the new key is 501.
    const int64_t previous = key_;
    invalidate();
    // Counter values only grow: a later session's key is a new one.
    key_ = std::max<int64_t>({now_qpc, previous + 1, 1});
    mask_ = mask;
    pid_ = pid;
    group_ = qz::readback_group_name(pid, key_);
}

bool SharedReadbackBlocks::write(uint32_t index, int64_t epoch_qpc) {
    if (index >= blocks_.size() || !active()) return false;
    Block& b = blocks_[index];
    if (!b.view) {
        b.mapping = qz::create_named_mapping(qz::shared_readback_block_name(index), qz::kReadbackBlockSize).handle;
        if (!b.mapping) return false;
        b.view = qz::map_view(b.mapping.get(), FILE_MAP_ALL_ACCESS, qz::kReadbackBlockSize);
        if (!b.view) {
            b.mapping.reset();
            return false;
        }
    }
    qz::write_readback_block(*b.view.as<qz::SharedReadbackBlock>(), {pid_, mask_, key_, epoch_qpc});
    return true;
}

void SharedReadbackBlocks::invalidate() noexcept {
    for (Block& b : blocks_) {
        // Needs the view, so it comes before the mapping is closed.
        if (b.view) qz::invalidate_readback_block(*b.view.as<qz::SharedReadbackBlock>());
        b.view.reset();
        b.mapping.reset();
    }
    group_.clear();
    mask_ = 0;
}

bool SharedReadbackBlocks::follows(uint32_t index) const {
    return active() && (mask_ >> index & 1u) &&
           qz::object_exists(qz::readback_group_follower_name(group_, index), qz::ObjectKind::Event);
}
