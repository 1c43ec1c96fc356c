#pragma once
// Layout of a frame relay mapping and every access to it. A relay is written
// by other processes, so nothing read from it is trusted: header fields are
// only compared with our own geometry, slot and record indices are range
// checked before use, and frame offsets come from our own geometry alone.
// Pure code (also in the host build); the kernel objects are FrameRelay's.
//
// Mapping: RelayHeader (320 bytes), readerCapacity RelayReader records of
// 64 bytes (together headerBytes), then three frames of frameBytes each.
#include "channel/channel_codes.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qz::relay {

inline constexpr uint32_t kMagic = 0x32425251;  // "QRB2" little-endian
inline constexpr uint32_t kVersion = 2;
inline constexpr int32_t kSlotCount = 3;
inline constexpr uint32_t kCameraReaderCapacity = 32;
inline constexpr uint32_t kGroupReaderCapacity = 128;

// One frame slot's description.
struct RelaySlot {
    uint64_t sequence;
    int64_t timestamp;
    uint64_t writeTick;
    uint64_t writerGeneration;
    uint8_t reserved32[32];
};

// One reader's record.
struct RelayReader {
    uint32_t pid;  // 0: free
    int32_t heldSlot;
    int64_t processCreationTime;
    uint8_t reserved16[48];
};

struct RelayHeader {
    uint32_t magic;  // written last
    uint32_t version;
    uint32_t headerBytes;
    uint32_t writerPid;
    uint32_t instanceIndex;
    uint32_t format;  // ChannelFormat
    uint32_t width;
    uint32_t height;
    uint64_t frameBytes;
    uint64_t writerGeneration;
    uint64_t frameSequence;
    uint64_t lastWriteTick;
    uint64_t lastSweepTick;
    int32_t latestSlot;
    uint8_t reserved76[52];
    RelaySlot slots[kSlotCount];
};

// One layout for 32-bit and 64-bit processes: both compile these checks,
// and every 64-bit field is 8-aligned.
static_assert(sizeof(RelaySlot) == 64);
static_assert(offsetof(RelaySlot, sequence) == 0);
static_assert(offsetof(RelaySlot, timestamp) == 8);
static_assert(offsetof(RelaySlot, writeTick) == 16);
static_assert(offsetof(RelaySlot, writerGeneration) == 24);
static_assert(sizeof(RelayReader) == 64);
static_assert(offsetof(RelayReader, pid) == 0);
static_assert(offsetof(RelayReader, heldSlot) == 4);
static_assert(offsetof(RelayReader, processCreationTime) == 8);
static_assert(sizeof(RelayHeader) == 320);
static_assert(alignof(RelayHeader) == 8);
static_assert(offsetof(RelayHeader, magic) == 0);
static_assert(offsetof(RelayHeader, version) == 4);
static_assert(offsetof(RelayHeader, headerBytes) == 8);
static_assert(offsetof(RelayHeader, writerPid) == 12);
static_assert(offsetof(RelayHeader, instanceIndex) == 16);
static_assert(offsetof(RelayHeader, format) == 20);
static_assert(offsetof(RelayHeader, width) == 24);
static_assert(offsetof(RelayHeader, height) == 28);
static_assert(offsetof(RelayHeader, frameBytes) == 32);
static_assert(offsetof(RelayHeader, writerGeneration) == 40);
static_assert(offsetof(RelayHeader, frameSequence) == 48);
static_assert(offsetof(RelayHeader, lastWriteTick) == 56);
static_assert(offsetof(RelayHeader, lastSweepTick) == 64);
static_assert(offsetof(RelayHeader, latestSlot) == 72);
static_assert(offsetof(RelayHeader, slots) == 128);

inline constexpr uint32_t kCameraHeaderBytes = sizeof(RelayHeader) + sizeof(RelayReader) * kCameraReaderCapacity;
inline constexpr uint32_t kGroupHeaderBytes = sizeof(RelayHeader) + sizeof(RelayReader) * kGroupReaderCapacity;
static_assert(kCameraHeaderBytes == 2368 && kGroupHeaderBytes == 8512);
inline constexpr uint64_t kMaxFrameBytes = (UINT64_MAX - kGroupHeaderBytes) / 3;
inline constexpr uint64_t kFreshMs = 1000;
inline constexpr uint64_t kSweepIntervalMs = 1000;

// What one relay is: fixed by configure, compared with every mapping.
struct RelayGeometry {
    uint32_t instanceIndex = 0;  // 0 for a group relay
    ChannelFormat format = ChannelFormat::RGB32;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t frameBytes = 0;
    uint32_t headerBytes = 0;
    uint32_t readerCapacity = 0;
    uint64_t mapping_bytes() const { return headerBytes + 3 * frameBytes; }
    bool operator==(const RelayGeometry&) const = default;
};

// configure's checks: false for width 0, height 0, frameBytes 0 or above
// kMaxFrameBytes. A group relay has instanceIndex 0 and 128 reader records.
bool make_geometry(uint32_t instanceIndex, ChannelFormat format, uint32_t width, uint32_t height, uint64_t frameBytes,
                   bool group, RelayGeometry& out);

struct SlotInfo {
    uint64_t sequence = 0;
    int64_t timestamp = 0;
    uint64_t writeTick = 0;
    uint64_t writerGeneration = 0;
};

// The newest frame a reader may copy.
struct ReadPlan {
    int32_t slot = -1;
    int64_t timestamp = 0;
    uint64_t sequence = 0;
    bool stale = false;
};

// A mapped relay seen through our own geometry. Every field access is an
// aligned relaxed atomic (another process writes the memory); cross-field
// consistency comes from the relay mutex, which callers hold.
class RelayImage {
public:
    RelayImage() = default;
    RelayImage(void* base, size_t bytes, const RelayGeometry& geometry) noexcept;

    // Base mapped, 8-byte aligned and at least mapping_bytes long.
    bool usable() const noexcept { return usable_; }
    const RelayGeometry& geometry() const noexcept { return g_; }

    uint32_t magic() const noexcept;
    // Writes the header of a zeroed mapping, magic last.
    void initialise() noexcept;
    // Magic, version, headerBytes, instanceIndex, format, width, height and
    // frameBytes all equal ours.
    bool matches() const noexcept;

    // Header fields.
    uint32_t writer_pid() const noexcept;
    void set_writer_pid(uint32_t pid) noexcept;
    uint64_t writer_generation() const noexcept;
    uint64_t next_writer_generation() noexcept;  // ++writerGeneration
    uint64_t last_write_tick() const noexcept;
    void set_last_write_tick(uint64_t tick) noexcept;
    // latestSlot when it is 0..2, else -1.
    int32_t latest_slot() const noexcept;
    SlotInfo slot(int32_t k) const noexcept;  // k must be 0..2

    // Writer side. First slot in order 0, 1, 2 that is neither latest nor
    // held by a live record; -1 when none.
    int32_t choose_write_slot() const noexcept;
    // ++frameSequence, fills slot k, latestSlot = k, lastWriteTick = now.
    // Returns the new sequence.
    uint64_t publish_slot(int32_t k, int64_t timestamp, uint64_t now, uint64_t generation) noexcept;

    // Freshness of the latest slot at `now`.
    bool is_fresh(int64_t minTimestamp, uint64_t now) const noexcept;
    // Steps 4 and 6 of a read: the latest slot when it is valid, newer than
    // minTimestamp and (unless acceptStale) fresh. False: no frame.
    bool plan_read(bool acceptStale, int64_t minTimestamp, uint64_t now, ReadPlan& plan) const noexcept;

    // Reader records (r below readerCapacity).
    uint32_t reader_pid(uint32_t r) const noexcept;
    int32_t reader_held_slot(uint32_t r) const noexcept;
    int64_t reader_creation_time(uint32_t r) const noexcept;
    // Lowest free record, -1 when all are taken.
    int32_t find_free_reader() const noexcept;
    // Fills record r; pid written last.
    void claim_reader(uint32_t r, uint32_t pid, int64_t creationTime) noexcept;
    void set_held_slot(uint32_t r, int32_t slot) noexcept;
    void free_reader(uint32_t r) noexcept;  // heldSlot -1, then pid 0

    // Dead-reader sweep, at most once per kSweepIntervalMs. `keep` answers
    // whether the record's (pid, processCreationTime) still names a live
    // reader. Returns true when a sweep ran.
    using KeepReader = std::function<bool(uint32_t pid, int64_t creationTime)>;
    bool sweep_readers(uint64_t now, const KeepReader& keep) noexcept;

    // Frame k memory (k 0..2), null otherwise.
    uint8_t* frame(int32_t k) const noexcept;
    // Copies frame k into dest; false unless k is 0..2 and bytes == frameBytes.
    bool copy_frame(int32_t k, void* dest, uint64_t bytes) const noexcept;

private:
    RelayHeader& header() const noexcept { return *reinterpret_cast<RelayHeader*>(base_); }
    RelayReader& reader(uint32_t r) const noexcept {
        return reinterpret_cast<RelayReader*>(base_ + sizeof(RelayHeader))[r];
    }

    uint8_t* base_ = nullptr;
    RelayGeometry g_{};
    bool usable_ = false;
};

}  // namespace qz::relay
