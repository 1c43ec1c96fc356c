/*
 * Reads and writes the shared header, reader records and frame slots of a mapped relay through a
 * geometry computed locally. A writer picks a slot with choose_write_slot, fills the memory that
 * frame returns and makes it the newest with publish_slot. A reader claims a record, asks
 * plan_read for the newest acceptable slot, marks it held and copies it with copy_frame. The held
 * marks and latestSlot together keep the writer off slots in use. When the mapping did not pass
 * the constructor's checks, methods do nothing or return a neutral value such as 0, -1, false or
 * null.
 */
#include "filter/relay/relay_layout.h"

#include "channel/shared_field.h"

#include <cstring>

namespace qz::relay {
namespace {

constexpr auto kRelease = std::memory_order_release;

bool valid_slot(int32_t k) { return k >= 0 && k < kSlotCount; }

}  // namespace

bool make_geometry(uint32_t instanceIndex, ChannelFormat format, uint32_t width, uint32_t height, uint64_t frameBytes,
                   bool group, RelayGeometry& out) {
    // The upper bound keeps headerBytes + 3 * frameBytes from wrapping in 64 bits. On refusal, out
    // is left untouched.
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

RelayImage::RelayImage(void* base, size_t bytes, const RelayGeometry& geometry) noexcept
    : base_(static_cast<uint8_t*>(base)), g_(geometry) {
    // The frameBytes limit is tested before mapping_bytes, whose sum could otherwise wrap to a
    // small number and let a short mapping pass. A default geometry has frameBytes 0 and so is
    // never usable.
    usable_ = base_ != nullptr && (reinterpret_cast<uintptr_t>(base_) % alignof(RelayHeader)) == 0 &&
              g_.frameBytes != 0 && g_.frameBytes <= kMaxFrameBytes &&
              sizeof(RelayHeader) + sizeof(RelayReader) * g_.readerCapacity <= g_.headerBytes &&
              bytes >= g_.mapping_bytes();
    if (!usable_) base_ = nullptr;
}

uint32_t RelayImage::magic() const noexcept { return usable_ ? shared_load(header().magic) : 0; }

void RelayImage::initialise() noexcept {
    if (!usable_) return;
    RelayHeader& h = header();
    shared_store(h.version, kVersion);
    shared_store(h.headerBytes, g_.headerBytes);
    shared_store(h.instanceIndex, g_.instanceIndex);
    shared_store(h.format, static_cast<uint32_t>(g_.format));
    shared_store(h.width, g_.width);
    shared_store(h.height, g_.height);
    shared_store(h.frameBytes, g_.frameBytes);
    // Zero would name slot 0, so latestSlot and the held slots need an explicit -1. The reader
    // pids are not written: the zeroed mapping already marks those records free.
    shared_store(h.latestSlot, -1);
    for (uint32_t r = 0; r < g_.readerCapacity; ++r) shared_store(reader(r).heldSlot, -1);
    // Magic goes last, so a process that finds it does not take a half-written header for a
    // finished one.
    shared_fence();
    shared_store(h.magic, kMagic, kRelease);
}

bool RelayImage::matches() const noexcept {
    if (!usable_) return false;
    const RelayHeader& h = header();
    return shared_load(h.magic) == kMagic && shared_load(h.version) == kVersion &&
           shared_load(h.headerBytes) == g_.headerBytes && shared_load(h.instanceIndex) == g_.instanceIndex &&
           shared_load(h.format) == static_cast<uint32_t>(g_.format) && shared_load(h.width) == g_.width &&
           shared_load(h.height) == g_.height && shared_load(h.frameBytes) == g_.frameBytes;
}

uint32_t RelayImage::writer_pid() const noexcept { return usable_ ? shared_load(header().writerPid) : 0; }
void RelayImage::set_writer_pid(uint32_t pid) noexcept {
    if (usable_) shared_store(header().writerPid, pid);
}
uint64_t RelayImage::writer_generation() const noexcept { return usable_ ? shared_load(header().writerGeneration) : 0; }
uint64_t RelayImage::next_writer_generation() noexcept {
    if (!usable_) return 0;
    // A separate load and store, not an atomic increment: two writers doing this at once could get
    // the same generation, hence the relay mutex. Raising it also makes the latest slot stale in
    // is_fresh until a frame of the new generation is published.
    const uint64_t g = shared_load(header().writerGeneration) + 1;
    shared_store(header().writerGeneration, g);
    return g;
}
uint64_t RelayImage::last_write_tick() const noexcept { return usable_ ? shared_load(header().lastWriteTick) : 0; }
void RelayImage::set_last_write_tick(uint64_t tick) noexcept {
    if (usable_) shared_store(header().lastWriteTick, tick);
}

int32_t RelayImage::latest_slot() const noexcept {
    if (!usable_) return -1;
    const int32_t k = shared_load(header().latestSlot);
    return valid_slot(k) ? k : -1;
}

SlotInfo RelayImage::slot(int32_t k) const noexcept {
    SlotInfo s;
    if (!usable_ || !valid_slot(k)) return s;
    const RelaySlot& p = header().slots[k];
    s.sequence = shared_load(p.sequence);
    s.timestamp = shared_load(p.timestamp);
    s.writeTick = shared_load(p.writeTick);
    s.writerGeneration = shared_load(p.writerGeneration);
    return s;
}

// With latest 1 and a live reader holding 0, the result is 2; if another reader holds 2 as well,
// it is -1 and the writer has to skip the frame.
int32_t RelayImage::choose_write_slot() const noexcept {
    if (!usable_) return -1;
    const int32_t latest = shared_load(header().latestSlot);
    bool held[kSlotCount] = {};
    for (uint32_t r = 0; r < g_.readerCapacity; ++r) {
        // A free record's heldSlot does not count, so only records with a pid can block a slot.
        if (reader_pid(r) == 0) continue;
        int32_t h = reader_held_slot(r);
        if (valid_slot(h)) held[h] = true;
    }
    for (int32_t k = 0; k < kSlotCount; ++k)
        if (k != latest && !held[k]) return k;
    return -1;
}

uint64_t RelayImage::publish_slot(int32_t k, int64_t timestamp, uint64_t now, uint64_t generation) noexcept {
    if (!usable_ || !valid_slot(k)) return 0;
    RelayHeader& h = header();
    // In a new mapping the first frame gets sequence 1, which leaves 0 to mean that nothing was
    // published.
    const uint64_t seq = shared_load(h.frameSequence) + 1;
    shared_store(h.frameSequence, seq);
    RelaySlot& p = h.slots[k];
    shared_store(p.sequence, seq);
    shared_store(p.timestamp, timestamp);
    shared_store(p.writeTick, now);
    shared_store(p.writerGeneration, generation);
    // The frame bytes were written before this publish; readers that see the
    // new latestSlot must also see them.
    shared_fence(kRelease);
    shared_store(h.latestSlot, k);
    shared_store(h.lastWriteTick, now);
    return seq;
}

bool RelayImage::is_fresh(int64_t minTimestamp, uint64_t now) const noexcept {
    const int32_t k = latest_slot();
    if (k < 0) return false;
    const SlotInfo s = slot(k);
    if (minTimestamp != 0 && s.timestamp <= minTimestamp) return false;
    if (writer_pid() == 0 || writer_generation() != s.writerGeneration) return false;
    // The subtraction is unsigned: a tick later than now wraps to a huge age and counts as not
    // fresh. With now 5000, a tick of 4000 still passes and 3999 does not.
    if (now - last_write_tick() > kFreshMs) return false;
    return now - s.writeTick <= kFreshMs;
}

bool RelayImage::plan_read(bool acceptStale, int64_t minTimestamp, uint64_t now, ReadPlan& plan) const noexcept {
    const int32_t k = latest_slot();
    if (k < 0) return false;
    const SlotInfo s = slot(k);
    // Applies even with acceptStale: for minTimestamp 200, a frame stamped 200 is refused and 201
    // passes. A minTimestamp of 0 turns the test off.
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
    return shared_load(reader(r).pid);
}
int32_t RelayImage::reader_held_slot(uint32_t r) const noexcept {
    if (!usable_ || r >= g_.readerCapacity) return -1;
    return shared_load(reader(r).heldSlot);
}
int64_t RelayImage::reader_creation_time(uint32_t r) const noexcept {
    if (!usable_ || r >= g_.readerCapacity) return 0;
    return shared_load(reader(r).processCreationTime);
}

int32_t RelayImage::find_free_reader() const noexcept {
    if (!usable_) return -1;
    // Finding a record does not reserve it; it stays free to others until claim_reader stores a
    // pid.
    for (uint32_t r = 0; r < g_.readerCapacity; ++r)
        if (reader_pid(r) == 0) return static_cast<int32_t>(r);
    return -1;
}

void RelayImage::claim_reader(uint32_t r, uint32_t pid, int64_t creationTime) noexcept {
    if (!usable_ || r >= g_.readerCapacity) return;
    RelayReader& p = reader(r);
    // The old held slot is cleared before the pid makes the record live, so choose_write_slot does
    // not count a previous owner's slot against the new one.
    shared_store(p.heldSlot, -1);
    shared_store(p.processCreationTime, creationTime);
    shared_store(p.pid, pid, kRelease);
}

// A slot of -1 lets go of the frame. The value is stored unchecked, since choose_write_slot
// ignores anything outside 0..2.
void RelayImage::set_held_slot(uint32_t r, int32_t slot) noexcept {
    if (!usable_ || r >= g_.readerCapacity) return;
    shared_store(reader(r).heldSlot, slot, std::memory_order_seq_cst);
}

void RelayImage::free_reader(uint32_t r) noexcept {
    if (!usable_ || r >= g_.readerCapacity) return;
    RelayReader& p = reader(r);
    shared_store(p.heldSlot, -1);
    shared_store(p.pid, 0u, kRelease);
}

bool RelayImage::sweep_readers(uint64_t now, const KeepReader& keep) noexcept {
    if (!usable_) return false;
    const uint64_t last = shared_load(header().lastSweepTick);
    // lastSweepTick lies in the mapping, so the interval is shared by all processes sweeping this
    // relay. A stored tick later than now does not hold the sweep back; it runs and resets the
    // tick.
    if (now >= last && now - last < kSweepIntervalMs) return false;
    shared_store(header().lastSweepTick, now);
    for (uint32_t r = 0; r < g_.readerCapacity; ++r) {
        const uint32_t pid = reader_pid(r);
        if (pid == 0) continue;
        // keep must be callable and must not throw, because an exception leaving this noexcept
        // method ends the process.
        if (!keep(pid, reader_creation_time(r))) free_reader(r);
    }
    return true;
}

uint8_t* RelayImage::frame(int32_t k) const noexcept {
    if (!usable_ || !valid_slot(k)) return nullptr;
    // For a 320x240 RGB32 camera relay, frameBytes is 307200 and slot 2 starts at 2368 + 2 *
    // 307200 = 616768.
    return base_ + g_.headerBytes + g_.frameBytes * static_cast<uint64_t>(k);
}

bool RelayImage::copy_frame(int32_t k, void* dest, uint64_t bytes) const noexcept {
    const uint8_t* src = frame(k);
    if (!src || !dest || bytes != g_.frameBytes) return false;
    // Pairs with the release fence in publish_slot: once the caller has loaded the new latestSlot,
    // the copy below sees the frame bytes written before it.
    shared_fence(std::memory_order_acquire);
    std::memcpy(dest, src, bytes);
    return true;
}

}  // namespace qz::relay
