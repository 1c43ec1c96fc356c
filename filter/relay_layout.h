#pragma once
// Layout of a frame relay mapping and every access to it. A relay is written
// by other processes, so nothing read from it is trusted: header fields are
// only compared with our own geometry, slot and record indices are range
// checked before use, and frame offsets come from our own geometry alone.
// Pure code (also in the host build); the kernel objects are FrameRelay's.
//
// Mapping: header (headerBytes), then three frames of frameBytes each.
//   header +0 "QRB2" (written last), +4 version 2, +8 headerBytes,
//   +12 writerPid, +16 instanceIndex, +20 format, +24 width, +28 height,
//   +32 u64 frameBytes, +40 u64 writerGeneration, +48 u64 frameSequence,
//   +56 u64 lastWriteTick, +64 u64 lastSweepTick, +72 i32 latestSlot,
//   +128 three 64-byte slots, +320 reader records of 64 bytes.
//   slot: +0 u64 sequence, +8 i64 timestamp, +16 u64 writeTick,
//         +24 u64 writerGeneration.
//   reader: +0 u32 pid (0 free), +4 i32 heldSlot, +8 i64 processCreationTime.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qz::relay {

inline constexpr uint32_t kMagic = 0x32425251;  // "QRB2" little-endian
inline constexpr uint32_t kVersion = 2;
inline constexpr int32_t kSlotCount = 3;
inline constexpr uint32_t kCameraReaderCapacity = 32;
inline constexpr uint32_t kGroupReaderCapacity = 128;
inline constexpr uint32_t kCameraHeaderBytes = 320 + 64 * kCameraReaderCapacity;  // 2368
inline constexpr uint32_t kGroupHeaderBytes = 320 + 64 * kGroupReaderCapacity;    // 8512
inline constexpr uint64_t kMaxFrameBytes = (UINT64_MAX - kGroupHeaderBytes) / 3;
inline constexpr uint64_t kFreshMs = 1000;
inline constexpr uint64_t kSweepIntervalMs = 1000;

namespace off {
inline constexpr size_t magic = 0, version = 4, headerBytes = 8, writerPid = 12, instanceIndex = 16, format = 20,
                        width = 24, height = 28, frameBytes = 32, writerGeneration = 40, frameSequence = 48,
                        lastWriteTick = 56, lastSweepTick = 64, latestSlot = 72, slots = 128, readers = 320;
inline constexpr size_t slotSize = 64, slotSequence = 0, slotTimestamp = 8, slotWriteTick = 16, slotGeneration = 24;
inline constexpr size_t readerSize = 64, readerPid = 0, readerHeldSlot = 4, readerCreationTime = 8;
}  // namespace off
// One layout for 32-bit and 64-bit processes: fixed offsets only, every
// field aligned to its width, the records within the header.
static_assert(off::frameBytes % 8 == 0 && off::writerGeneration % 8 == 0 && off::frameSequence % 8 == 0 &&
              off::lastWriteTick % 8 == 0 && off::lastSweepTick % 8 == 0 && off::latestSlot % 4 == 0);
static_assert(off::latestSlot + 4 <= off::slots && off::slots + kSlotCount * off::slotSize <= off::readers);
static_assert(off::slotSize % 8 == 0 && off::slotTimestamp % 8 == 0 && off::slotWriteTick % 8 == 0 &&
              off::slotGeneration % 8 == 0 && off::slotGeneration + 8 <= off::slotSize);
static_assert(off::readerSize % 8 == 0 && off::readerCreationTime % 8 == 0 && off::readerCreationTime + 8 <= off::readerSize);
static_assert(off::readers + kCameraReaderCapacity * off::readerSize == kCameraHeaderBytes);
static_assert(off::readers + kGroupReaderCapacity * off::readerSize == kGroupHeaderBytes);

// What one relay is: fixed by configure, compared with every mapping.
struct RelayGeometry {
    uint32_t instanceIndex = 0;  // 0 for a group relay
    uint32_t format = 0;         // ChannelFormat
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
bool make_geometry(uint32_t instanceIndex, uint32_t format, uint32_t width, uint32_t height, uint64_t frameBytes,
                   bool group, RelayGeometry& out);

// Local\QZLAB.QZVCAM.Instance.<n>.Relay.<fmt>.<w>x<h>.v2, or
// <group>.Relay.<fmt>.<w>x<h>.v2 when group is not empty.
std::wstring relay_name(uint32_t instanceIndex, uint32_t format, uint32_t width, uint32_t height,
                        const std::wstring& group);
std::wstring relay_mutex_name(const std::wstring& relay);                     // <relay>.Metadata
std::wstring relay_reader_event_name(const std::wstring& relay, uint32_t r);  // <relay>.Frame.<r>

// Relay format of a filter subtype code: NV12 (201) 2, YUY2 (301) 3, else 1.
uint32_t relay_format_for_subtype(uint32_t subtype);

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
    uint8_t* base_ = nullptr;
    RelayGeometry g_{};
    bool usable_ = false;
};

}  // namespace qz::relay
