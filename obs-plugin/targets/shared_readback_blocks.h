#pragma once
// The read-back group of an RGB32 session to two or more cameras, as the
// plug-in announces it: owner of each target camera's block mapping
// "Local\QZLAB.QZVCAM.Instance.<n>.RGB32.v3.SharedReadback.v1" (written
// once per session start, invalidated when the session ends) and of the
// group's name "Local\QZLAB.QZVCAM.SharedReadback.<pid>.<key>.v1". The
// receivers own the group's events; the plug-in only tests whether a
// camera follows. Guarded by the caller's output state lock.
#include "channel/shared_readback_block.h"
#include "channel/win32/win_handle.h"

#include <array>
#include <cstdint>
#include <string>

class SharedReadbackBlocks {
public:
    SharedReadbackBlocks() = default;
    // At process exit too: the blocks end invalidated.
    ~SharedReadbackBlocks() { invalidate(); }
    SharedReadbackBlocks(const SharedReadbackBlocks&) = delete;
    SharedReadbackBlocks& operator=(const SharedReadbackBlocks&) = delete;

    // prepare group: earlier blocks invalidated, a new group key (never 0,
    // never that of an earlier session of this process) for the cameras of
    // `mask`.
    void prepare(uint32_t mask, uint32_t pid, int64_t now_qpc);
    // write block of camera `index` with the epoch just written into its
    // RGB32 header. False when its mapping cannot be made (the start fails).
    bool write(uint32_t index, int64_t epoch_qpc);
    // invalidate blocks: magic 0, sequence even; mappings closed; no group.
    void invalidate() noexcept;

    bool active() const noexcept { return !group_.empty(); }
    const std::wstring& group_name() const noexcept { return group_; }
    uint32_t target_mask() const noexcept { return mask_; }
    int64_t group_key() const noexcept { return key_; }
    // A receiver of camera `index` follows the group: its Follower event
    // exists (or cannot be opened for another reason than its absence).
    bool follows(uint32_t index) const;

private:
    struct Block {
        qz::UniqueHandle mapping;
        qz::MappedView view;
    };
    std::array<Block, 4> blocks_;
    std::wstring group_;
    uint32_t mask_ = 0;
    uint32_t pid_ = 0;
    int64_t key_ = 0;
};
