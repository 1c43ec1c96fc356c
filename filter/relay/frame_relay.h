#pragma once
// FrameRelay: one camera's (or read-back group's) frames of one format and
// size, shared by every receiving process. Owns the relay mapping
// (relay_name: <relay>), its mutex (<relay>.Metadata) and this process's
// reader event (<relay>.Frame.<r>); the writer keeps handles of the readers'
// events. One thread uses an object (the pump writes, the delivery reads).
//
// Writer cycle: configure -> register_writer -> acquire_write_slot -> fill
// the returned frame memory (no lock held) -> publish, or give_back_slot
// when no frame was produced.
// Reader: configure -> read_latest (registers a reader record on first use).
//
// The relay mutex is waited for at most kRelayLockTimeoutMs: a process that
// freezes while holding it costs the others a skipped frame, never a hang
// (a reader learns it from lock_timed_out() and shows its last frame
// again). An abandoned mutex counts as taken. Every failure is a false/null
// result.
#include "filter/relay/relay_layout.h"
#include "channel/win32/win_handle.h"

#include <array>
#include <cstdint>
#include <string>

namespace qz {

inline constexpr uint32_t kRelayLockTimeoutMs = 25;

class FrameRelay {
public:
    FrameRelay() = default;
    ~FrameRelay() { close(); }
    FrameRelay(const FrameRelay&) = delete;
    FrameRelay& operator=(const FrameRelay&) = delete;

    // Refuses width 0, height 0, frameBytes 0 or above the limit. A group
    // relay (groupName not empty) has instanceIndex 0. Same values: no
    // change. Otherwise closes and takes the new values; opens nothing.
    bool configure(uint32_t instanceIndex, ChannelFormat format, uint32_t width, uint32_t height, uint64_t frameBytes,
                   const std::wstring& groupName = {});
    // Maps the relay, creating it when `create`. False when the mapping is
    // missing or its layout is not ours (then nothing stays open).
    bool open(bool create);
    bool register_writer();
    // Frame memory of a free slot, or null (not registered, superseded by a
    // newer writer, no free slot, mutex not taken).
    uint8_t* acquire_write_slot();
    // Publishes the held slot and sets every registered reader's event.
    // The slot is given up in every case.
    bool publish(int64_t timestamp);
    // Gives the held slot back unpublished.
    void give_back_slot() noexcept { writerSlot_ = -1; }

    // Copies the newest frame into destination (byteCount must equal
    // frameBytes). waitMs > 0 waits on this reader's event for a frame newer
    // than the last one read. acceptStale false refuses a frame that is not
    // fresh (writer gone or quiet for over a second). A non-zero
    // minTimestamp refuses frames not newer than it. stale tells whether the
    // frame returned is not fresh.
    bool read_latest(void* destination, uint64_t byteCount, int64_t* timestamp, uint64_t* sequence, uint32_t waitMs,
                     bool acceptStale, int64_t minTimestamp, bool* stale);
    // The last read_latest failed because the relay mutex was not taken
    // within kRelayLockTimeoutMs (nothing was copied).
    bool lock_timed_out() const noexcept { return lockTimedOut_; }

    // Frees this reader's record (without the mutex when it is not taken in
    // time: the record is this process's own), clears writerPid when this is
    // the current writer, closes every handle. Keeps instanceIndex, format,
    // width, height.
    void close() noexcept;
    void swap(FrameRelay& other) noexcept;

    const std::wstring& name() const noexcept { return name_; }
    const std::wstring& group_name() const noexcept { return groupName_; }
    uint32_t instance_index() const noexcept { return geometry_.instanceIndex; }
    ChannelFormat format() const noexcept { return geometry_.format; }
    uint32_t width() const noexcept { return geometry_.width; }
    uint32_t height() const noexcept { return geometry_.height; }
    uint64_t frame_bytes() const noexcept { return frameBytes_; }
    bool mapped() const noexcept { return static_cast<bool>(view_); }
    int32_t reader_index() const noexcept { return readerIndex_; }
    bool writer_registered() const noexcept { return writerRegistered_; }

private:
    relay::RelayImage image() const noexcept;
    void sweep(relay::RelayImage& img, uint64_t now);
    void unmap() noexcept;

    relay::RelayGeometry geometry_{};
    uint64_t frameBytes_ = 0;
    uint64_t mappingBytes_ = 0;
    std::wstring name_;
    std::wstring groupName_;
    UniqueHandle mapping_;
    UniqueHandle mutex_;
    MappedView view_;
    bool writerRegistered_ = false;
    uint64_t writerGeneration_ = 0;
    int32_t writerSlot_ = -1;
    int32_t readerIndex_ = -1;
    uint64_t lastSequence_ = 0;
    bool lockTimedOut_ = false;
    UniqueHandle readerEvent_;
    std::array<UniqueHandle, relay::kGroupReaderCapacity> readerEvents_;
};

}  // namespace qz
