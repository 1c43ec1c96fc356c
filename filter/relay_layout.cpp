/*
 * Lays a fixed header, a reader table and a few frame slots over a block of memory shared between
 * processes, and reads and writes them through bounds-checked accessors. A writer picks a slot
 * that is neither the latest nor held, fills it through frame() and publishes it; a reader plans a
 * read, marks the slot as held and copies it. Sizes and offsets come from the geometry given to
 * the constructor, while slot numbers found in the header are range-checked before they are used
 * as an index. Several updates are a load followed by a separate store, so callers have to
 * serialise them.
 */
#include "filter/relay_layout.h"

#include "filter/shared_block_fields.h"

#include <cstring>

namespace qz::relay {
namespace {

// Neither offset helper checks its argument, so callers test the slot or record number first.
size_t slot_off(int32_t k) { return off::slots + off::slotSize * static_cast<size_t>(k); }
size_t reader_off(uint32_t r) { return off::readers + off::readerSize * r; }

bool valid_slot(int32_t k) { return k >= 0 && k < kSlotCount; }

}  // namespace

// Leaves out untouched when it returns false. A group geometry ignores instanceIndex and stores 0,
// and it gets the larger header with room for more readers.
bool make_geometry(uint32_t instanceIndex, uint32_t format, uint32_t width, uint32_t height, uint64_t frameBytes,
                   bool group, RelayGeometry& out) {
    if (width == 0 || height == 0 || frameBytes == 0 || frameBytes > kMaxFrameBytes) return false;
    out.instanceIndex = group ? 0 : instanceIndex;
    out.format = format;
    out.width = width;
    out.height = height;
    out.frameBytes = frameBytes;
    out.headerBytes = group ? kGroupHeaderBytes : kCameraHeaderBytes;
    out.readerCapacity = group ? kGroupReaderCapacity : kCameraReaderCapacity;
    return true;
}

std::wstring relay_name(uint32_t instanceIndex, uint32_t format, uint32_t width, uint32_t height,
                        const std::wstring& group) {
    // Widening to 64 bits before adding 1 keeps the highest instance index from wrapping to 0.
    // Instance 0 with format 1 at 1920x1080 gives a name ending in
    // Instance.1.Relay.1.1920x1080.v2, so each format and size has its own relay.
    std::wstring prefix = group.empty()
                              ? L"Local\\QZLAB.QZVCAM.Instance." + std::to_wstring(uint64_t{instanceIndex} + 1)
                              : group;
    return prefix + L".Relay." + std::to_wstring(format) + L"." + std::to_wstring(width) + L"x" +
           std::to_wstring(height) + L".v2";
}

std::wstring relay_mutex_name(const std::wstring& relay) { return relay + L".Metadata"; }

std::wstring relay_reader_event_name(const std::wstring& relay, uint32_t r) {
    return relay + L".Frame." + std::to_wstring(r);
}

// Anything other than the two listed subtypes maps to 1, so there is no error result.
uint32_t relay_format_for_subtype(uint32_t subtype) {
    switch (subtype) {
        case 201: return 2;
        case 301: return 3;
        default: return 1;
    }
}

RelayImage::RelayImage(void* base, size_t bytes, const RelayGeometry& geometry) noexcept
    : base_(static_cast<uint8_t*>(base)), g_(geometry) {
    // frameBytes is bounded before mapping_bytes() is evaluated, so the size comparison works with
    // a limited value. The reader table must also fit in the header, or its last records would
    // overlap the frames. One failed test disables the whole image, and the other methods check
    // usable_ before touching memory.
    usable_ = base_ != nullptr && (reinterpret_cast<uintptr_t>(base_) % 8) == 0 && g_.frameBytes != 0 &&
              g_.frameBytes <= kMaxFrameBytes && g_.readerCapacity * off::readerSize + off::readers <= g_.headerBytes &&
              bytes >= g_.mapping_bytes();
    if (!usable_) base_ = nullptr;
}

uint32_t RelayImage::magic() const noexcept { return usable_ ? load_field<uint32_t>(base_ + off::magic) : 0; }

// Writes the layout fields and marks every held slot and the latest slot as empty. Pids, ticks,
// the generation and the frame sequence are left alone, so the memory should be zeroed beforehand.
void RelayImage::initialise() noexcept {
    if (!usable_) return;
    store_field<uint32_t>(base_ + off::version, kVersion);
    store_field<uint32_t>(base_ + off::headerBytes, g_.headerBytes);
    store_field<uint32_t>(base_ + off::instanceIndex, g_.instanceIndex);
    store_field<uint32_t>(base_ + off::format, g_.format);
    store_field<uint32_t>(base_ + off::width, g_.width);
    store_field<uint32_t>(base_ + off::height, g_.height);
    store_field<uint64_t>(base_ + off::frameBytes, g_.frameBytes);
    store_field<int32_t>(base_ + off::latestSlot, -1);
    for (uint32_t r = 0; r < g_.readerCapacity; ++r)
        store_field<int32_t>(base_ + reader_off(r) + off::readerHeldSlot, -1);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    // The magic is stored last with release order, so it does not become visible ahead of the
    // fields that it vouches for.
    __atomic_store_n(reinterpret_cast<uint32_t*>(base_ + off::magic), kMagic, __ATOMIC_RELEASE);
}

// Compares only what is fixed at initialisation. The slot numbers change during use and are
// checked by the methods that read them.
bool RelayImage::matches() const noexcept {
    if (!usable_) return false;
    return load_field<uint32_t>(base_ + off::magic) == kMagic &&
           load_field<uint32_t>(base_ + off::version) == kVersion &&
           load_field<uint32_t>(base_ + off::headerBytes) == g_.headerBytes &&
           load_field<uint32_t>(base_ + off::instanceIndex) == g_.instanceIndex &&
           load_field<uint32_t>(base_ + off::format) == g_.format &&
           load_field<uint32_t>(base_ + off::width) == g_.width &&
           load_field<uint32_t>(base_ + off::height) == g_.height &&
           load_field<uint64_t>(base_ + off::frameBytes) == g_.frameBytes;
}

uint32_t RelayImage::writer_pid() const noexcept { return usable_ ? load_field<uint32_t>(base_ + off::writerPid) : 0; }
void RelayImage::set_writer_pid(uint32_t pid) noexcept {
    if (usable_) store_field<uint32_t>(base_ + off::writerPid, pid);
}
uint64_t RelayImage::writer_generation() const noexcept {
    return usable_ ? load_field<uint64_t>(base_ + off::writerGeneration) : 0;
}
// A new generation makes slots published under the earlier one count as stale in is_fresh().
uint64_t RelayImage::next_writer_generation() noexcept {
    if (!usable_) return 0;
    uint64_t g = load_field<uint64_t>(base_ + off::writerGeneration) + 1;
    store_field<uint64_t>(base_ + off::writerGeneration, g);
    return g;
}
uint64_t RelayImage::last_write_tick() const noexcept {
    return usable_ ? load_field<uint64_t>(base_ + off::lastWriteTick) : 0;
}
void RelayImage::set_last_write_tick(uint64_t tick) noexcept {
    if (usable_) store_field<uint64_t>(base_ + off::lastWriteTick, tick);
}

int32_t RelayImage::latest_slot() const noexcept {
    if (!usable_) return -1;
    int32_t k = load_field<int32_t>(base_ + off::latestSlot);
    // Out-of-range values such as 3 or -2 are reported as -1, the same as having no frame yet.
    return valid_slot(k) ? k : -1;
}

SlotInfo RelayImage::slot(int32_t k) const noexcept {
    SlotInfo s;
    if (!usable_ || !valid_slot(k)) return s;
    const uint8_t* p = base_ + slot_off(k);
    s.sequence = load_field<uint64_t>(p + off::slotSequence);
    s.timestamp = load_field<int64_t>(p + off::slotTimestamp);
    s.writeTick = load_field<uint64_t>(p + off::slotWriteTick);
    s.writerGeneration = load_field<uint64_t>(p + off::slotGeneration);
    return s;
}

int32_t RelayImage::choose_write_slot() const noexcept {
    if (!usable_) return -1;
    // The raw value is enough here, since it is only compared: a damaged number equals no slot and
    // so excludes none.
    const int32_t latest = load_field<int32_t>(base_ + off::latestSlot);
    bool held[kSlotCount] = {};
    for (uint32_t r = 0; r < g_.readerCapacity; ++r) {
        // A held slot counts only while its record has a pid, so leftovers in a free record cannot
        // block the writer.
        if (reader_pid(r) == 0) continue;
        int32_t h = reader_held_slot(r);
        if (valid_slot(h)) held[h] = true;
    }
    for (int32_t k = 0; k < kSlotCount; ++k)
        if (k != latest && !held[k]) return k;
    // Every slot is the latest or held by a reader, so the caller has to drop the frame.
    return -1;
}

// Expects k to come from choose_write_slot() and its frame to be filled already. Sequences start
// at 1 in a zeroed header, which leaves 0 to signal failure. The slot's own details are stored
// before latestSlot, because that store is what leads readers to them.
uint64_t RelayImage::publish_slot(int32_t k, int64_t timestamp, uint64_t now, uint64_t generation) noexcept {
    if (!usable_ || !valid_slot(k)) return 0;
    uint64_t seq = load_field<uint64_t>(base_ + off::frameSequence) + 1;
    store_field<uint64_t>(base_ + off::frameSequence, seq);
    uint8_t* p = base_ + slot_off(k);
    store_field<uint64_t>(p + off::slotSequence, seq);
    store_field<int64_t>(p + off::slotTimestamp, timestamp);
    store_field<uint64_t>(p + off::slotWriteTick, now);
    store_field<uint64_t>(p + off::slotGeneration, generation);
    // The frame bytes were written before this publish; readers that see the
    // new latestSlot must also see them.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    store_field<int32_t>(base_ + off::latestSlot, k);
    store_field<uint64_t>(base_ + off::lastWriteTick, now);
    return seq;
}

// Fresh means that the writer that published the slot is still registered and both ticks are
// recent. The slot's own tick is tested as well because set_last_write_tick() can advance the
// header tick without a new frame.
bool RelayImage::is_fresh(int64_t minTimestamp, uint64_t now) const noexcept {
    const int32_t k = latest_slot();
    if (k < 0) return false;
    const SlotInfo s = slot(k);
    if (minTimestamp != 0 && s.timestamp <= minTimestamp) return false;
    if (writer_pid() == 0 || writer_generation() != s.writerGeneration) return false;
    // The subtraction is unsigned, so a stored tick later than now wraps to a huge age and counts
    // as stale.
    if (now - last_write_tick() > kFreshMs) return false;
    return now - s.writeTick <= kFreshMs;
}

// acceptStale waives the freshness test but not minTimestamp. On false the plan is left unchanged.
// Success does not reserve the slot; set_held_slot() does that.
bool RelayImage::plan_read(bool acceptStale, int64_t minTimestamp, uint64_t now, ReadPlan& plan) const noexcept {
    const int32_t k = latest_slot();
    if (k < 0) return false;
    const SlotInfo s = slot(k);
    if (minTimestamp != 0 && s.timestamp <= minTimestamp) return false;
    const bool fresh = is_fresh(minTimestamp, now);
    if (!acceptStale && !fresh) return false;
    plan.slot = k;
    plan.timestamp = s.timestamp;
    plan.sequence = s.sequence;
    plan.stale = !fresh;
    return true;
}

uint32_t RelayImage::reader_pid(uint32_t r) const noexcept {
    if (!usable_ || r >= g_.readerCapacity) return 0;
    return load_field<uint32_t>(base_ + reader_off(r) + off::readerPid);
}
// Returns the stored number unchecked, so callers must validate it before using it as an index.
int32_t RelayImage::reader_held_slot(uint32_t r) const noexcept {
    if (!usable_ || r >= g_.readerCapacity) return -1;
    return load_field<int32_t>(base_ + reader_off(r) + off::readerHeldSlot);
}
int64_t RelayImage::reader_creation_time(uint32_t r) const noexcept {
    if (!usable_ || r >= g_.readerCapacity) return 0;
    return load_field<int64_t>(base_ + reader_off(r) + off::readerCreationTime);
}

int32_t RelayImage::find_free_reader() const noexcept {
    if (!usable_) return -1;
    for (uint32_t r = 0; r < g_.readerCapacity; ++r)
        if (reader_pid(r) == 0) return static_cast<int32_t>(r);
    return -1;
}

// The pid goes last because a non-zero pid is what marks the record as taken. By then the held
// slot left by a previous owner has been cleared.
void RelayImage::claim_reader(uint32_t r, uint32_t pid, int64_t creationTime) noexcept {
    if (!usable_ || r >= g_.readerCapacity) return;
    uint8_t* p = base_ + reader_off(r);
    store_field<int32_t>(p + off::readerHeldSlot, -1);
    store_field<int64_t>(p + off::readerCreationTime, creationTime);
    __atomic_store_n(reinterpret_cast<uint32_t*>(p + off::readerPid), pid, __ATOMIC_RELEASE);
}

void RelayImage::set_held_slot(uint32_t r, int32_t slot) noexcept {
    if (!usable_ || r >= g_.readerCapacity) return;
    __atomic_store_n(reinterpret_cast<int32_t*>(base_ + reader_off(r) + off::readerHeldSlot), slot, __ATOMIC_SEQ_CST);
}

// Clears the hold before the pid, so the record is already empty when it becomes available.
void RelayImage::free_reader(uint32_t r) noexcept {
    if (!usable_ || r >= g_.readerCapacity) return;
    uint8_t* p = base_ + reader_off(r);
    store_field<int32_t>(p + off::readerHeldSlot, -1);
    __atomic_store_n(reinterpret_cast<uint32_t*>(p + off::readerPid), 0u, __ATOMIC_RELEASE);
}

// Returns true when a sweep ran, even if it freed nothing. The callback sees only records with a
// pid, and it must not throw, since an exception leaving this noexcept method ends the process.
bool RelayImage::sweep_readers(uint64_t now, const KeepReader& keep) noexcept {
    if (!usable_) return false;
    const uint64_t last = load_field<uint64_t>(base_ + off::lastSweepTick);
    // A last tick ahead of now does not postpone the sweep: with last at 9000 and now at 5000 it
    // runs and stores 5000.
    if (now >= last && now - last < kSweepIntervalMs) return false;
    store_field<uint64_t>(base_ + off::lastSweepTick, now);
    for (uint32_t r = 0; r < g_.readerCapacity; ++r) {
        const uint32_t pid = reader_pid(r);
        if (pid == 0) continue;
        if (!keep(pid, reader_creation_time(r))) free_reader(r);
    }
    return true;
}

uint8_t* RelayImage::frame(int32_t k) const noexcept {
    if (!usable_ || !valid_slot(k)) return nullptr;
    // Slot 2 of a camera relay with 32-byte frames starts at 2368 + 2 * 32 = 2432 and ends with
    // the mapping at 2464.
    return base_ + g_.headerBytes + g_.frameBytes * static_cast<uint64_t>(k);
}

bool RelayImage::copy_frame(int32_t k, void* dest, uint64_t bytes) const noexcept {
    const uint8_t* src = frame(k);
    if (!src || !dest || bytes != g_.frameBytes) return false;
    // Counterpart of the release fence in publish_slot(), placed after the slot number was read
    // and before its bytes are.
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    std::memcpy(dest, src, bytes);
    return true;
}

}  // namespace qz::relay
