#include "filter/relay/frame_relay.h"

#include "channel/gates.h"
#include "channel/liveness.h"
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"

#include <utility>

namespace qz {
namespace {

uint64_t now_tick() { return GetTickCount64(); }

// Stored in this process's reader record so that others can tell it from a later process that was
// given the same pid.
int64_t own_creation_time() {
    static const int64_t value = static_cast<int64_t>(process_creation_time(GetCurrentProcess()));
    return value;
}

// A reader record still names a live reader: the process runs and, where
// both creation times are known, it is the same process life.
bool keep_reader(uint32_t pid, int64_t creationTime) {
    UniqueHandle p(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    // ERROR_INVALID_PARAMETER means no process has this pid. Other errors, such as access denied,
    // can come from a living process, so the record is kept.
    if (!p) return GetLastError() != ERROR_INVALID_PARAMETER;
    // A process handle is signalled once the process has exited, so a timeout on this zero wait
    // means it is still running.
    if (WaitForSingleObject(p.get(), 0) != WAIT_TIMEOUT) return false;
    const int64_t created = static_cast<int64_t>(process_creation_time(p.get()));
    return created == 0 || creationTime == 0 || created == creationTime;
}

// The relay mutex, waited for at most kRelayLockTimeoutMs.
TimedMutexLock relay_lock(const UniqueHandle& mutex) noexcept {
    return TimedMutexLock(mutex.get(), kRelayLockTimeoutMs);
}

}  // namespace

relay::RelayImage FrameRelay::image() const noexcept {
    return relay::RelayImage(view_.get(), static_cast<size_t>(mappingBytes_), geometry_);
}

// Callers hold the relay mutex, because this changes reader records that other processes use.
void FrameRelay::sweep(relay::RelayImage& img, uint64_t now) { img.sweep_readers(now, keep_reader); }

// Refused arguments leave the present configuration untouched, and repeating the current one keeps
// the mapping and registrations. Any real change drops both, so a writer has to register again.
bool FrameRelay::configure(uint32_t instanceIndex, ChannelFormat format, uint32_t width, uint32_t height,
                           uint64_t frameBytes, const std::wstring& groupName) {
    relay::RelayGeometry g;
    if (!relay::make_geometry(instanceIndex, format, width, height, frameBytes, !groupName.empty(), g)) return false;
    if (!name_.empty() && g == geometry_ && groupName == groupName_) return true;
    // Must come before the new values are stored: close() reaches the old mapping through
    // geometry_ and mappingBytes_.
    close();
    geometry_ = g;
    frameBytes_ = g.frameBytes;
    mappingBytes_ = g.mapping_bytes();
    groupName_ = groupName;
    name_ = relay_name(g.instanceIndex, format, width, height, groupName);
    return true;
}

void FrameRelay::unmap() noexcept {
    view_.reset();
    mapping_.reset();
}

// The writer passes create as true, readers pass false and fail until a mapping exists. The mutex
// handle survives a failed attempt, so a retry goes straight to locking.
bool FrameRelay::open(bool create) {
    if (view_) return true;
    if (name_.empty() || mappingBytes_ == 0) return false;
    if (!mutex_) mutex_ = create_named_mutex(relay_mutex_name(name_)).handle;
    if (!mutex_) return false;
    TimedMutexLock lock = relay_lock(mutex_);
    if (!lock) return false;
    mapping_ = create ? create_named_mapping(name_, mappingBytes_).handle
                      : open_named_mapping(name_, FILE_MAP_ALL_ACCESS).handle;
    if (!mapping_) return false;
    // A mapping made smaller by someone else cannot be mapped at our size.
    view_ = map_view(mapping_.get(), FILE_MAP_ALL_ACCESS, static_cast<SIZE_T>(mappingBytes_));
    if (!view_) {
        mapping_.reset();
        return false;
    }
    relay::RelayImage img = image();
    // A new mapping is filled with zeros, so magic 0 marks one nobody has set up. Doing this under
    // the mutex stops two creators from both initialising it.
    if (create && img.magic() == 0) img.initialise();
    if (!img.matches()) {
        unmap();
        return false;
    }
    return true;
}

bool FrameRelay::register_writer() {
    if (writerRegistered_) return true;
    if (!open(true)) return false;
    // open() took and released the mutex itself. If this second wait times out the view stays
    // mapped, and a retry has only the registration left to do.
    TimedMutexLock lock = relay_lock(mutex_);
    if (!lock) return false;
    relay::RelayImage img = image();
    // Taking the next generation displaces any earlier writer: if that one registered as 4 and
    // this one gets 5, its next acquire or publish sees the mismatch and returns without effect.
    writerGeneration_ = img.next_writer_generation();
    img.set_writer_pid(GetCurrentProcessId());
    img.set_last_write_tick(now_tick());
    writerRegistered_ = true;
    return true;
}

// One slot can be out at a time, and a second call returns null until publish() has run. The
// returned pointer is written without the mutex, and it stays valid only while the view is mapped.
uint8_t* FrameRelay::acquire_write_slot() {
    if (!writerRegistered_ || writerSlot_ >= 0 || !view_) return nullptr;
    TimedMutexLock lock = relay_lock(mutex_);
    if (!lock) return nullptr;
    relay::RelayImage img = image();
    if (img.writer_generation() != writerGeneration_) return nullptr;
    const uint64_t now = now_tick();
    img.set_last_write_tick(now);
    // Sweeping before choosing gives back slots still marked as held by readers that have died.
    sweep(img, now);
    const int32_t k = img.choose_write_slot();
    if (k < 0) return nullptr;
    writerSlot_ = k;
    return img.frame(k);
}

bool FrameRelay::publish(int64_t timestamp) {
    // The slot is given up whatever happens next, so after a failed publish the writer acquires
    // again and the frame is dropped.
    const int32_t k = std::exchange(writerSlot_, -1);
    if (k < 0 || !writerRegistered_ || !view_) return false;
    TimedMutexLock lock = relay_lock(mutex_);
    if (!lock) return false;
    relay::RelayImage img = image();
    if (img.writer_generation() != writerGeneration_) return false;
    img.publish_slot(k, timestamp, now_tick(), writerGeneration_);
    const uint32_t capacity = geometry_.readerCapacity;
    for (uint32_t r = 0; r < capacity && r < readerEvents_.size(); ++r) {
        if (img.reader_pid(r) == 0) continue;
        UniqueHandle& ev = readerEvents_[r];
        // Opened on first need and cached by record number. The name depends on that number alone,
        // so the handle also serves a later reader in the same record; a failed open is tried
        // again at the next publish.
        if (!ev) ev = open_named_event(relay_reader_event_name(name_, r), EVENT_MODIFY_STATE).handle;
        if (ev) SetEvent(ev.get());
    }
    return true;
}

bool FrameRelay::read_latest(void* destination, uint64_t byteCount, int64_t* timestamp, uint64_t* sequence,
                             uint32_t waitMs, bool acceptStale, int64_t minTimestamp, bool* stale) {
    // Lets the caller tell a mutex timeout in this call from the ordinary case of no suitable
    // frame.
    lockTimedOut_ = false;
    if (!destination || frameBytes_ == 0 || byteCount != frameBytes_) return false;
    if (!open(false)) return false;
    TimedMutexLock lock = relay_lock(mutex_);
    if (!lock) {
        lockTimedOut_ = true;
        return false;
    }
    relay::RelayImage img = image();
    const uint32_t pid = GetCurrentProcessId();
    uint64_t now = now_tick();
    sweep(img, now);

    // Our record may have been freed or taken by someone else's error: join again.
    if (readerIndex_ >= 0 && img.reader_pid(static_cast<uint32_t>(readerIndex_)) != pid) {
        readerIndex_ = -1;
        readerEvent_.reset();
    }
    if (readerIndex_ < 0) {
        const int32_t r = img.find_free_reader();
        if (r < 0) return false;
        NamedObject ev = create_named_event(relay_reader_event_name(name_, static_cast<uint32_t>(r)));
        if (!ev) return false;
        // Clears a signal left over from an earlier user of this record, which would end the first
        // wait at once.
        ResetEvent(ev.handle.get());
        readerIndex_ = r;
        readerEvent_ = std::move(ev.handle);
        // Claimed last, so a failure to create the event leaves no record occupied.
        img.claim_reader(static_cast<uint32_t>(r), pid, own_creation_time());
    }
    const uint32_t record = static_cast<uint32_t>(readerIndex_);

    relay::ReadPlan plan;
    // With no acceptable frame the call returns at once, even when waitMs is set; waiting is only
    // for a frame newer than the one last read.
    if (!img.plan_read(acceptStale, minTimestamp, now, plan)) return false;
    if (waitMs > 0) {
        // The deadline is fixed once, so wakeups do not extend it: from 1000 with waitMs 50 it is
        // 1050, and a wakeup at 1020 without a new sequence waits 30 more. If time runs out, the
        // same frame may be returned again.
        const uint64_t deadline = now + waitMs;
        while (readerEvent_ && img.is_fresh(minTimestamp, now) &&
               img.slot(img.latest_slot()).sequence == lastSequence_ && now < deadline) {
            // The writer needs the mutex to publish, so waiting with it held would block the very
            // frame being waited for.
            lock.unlock();
            WaitForSingleObject(readerEvent_.get(), static_cast<DWORD>(deadline - now));
            if (!lock.relock()) {
                lockTimedOut_ = true;
                return false;
            }
            now = now_tick();
        }
        // Other processes could change the slots during the wait, so the earlier plan may name the
        // wrong one.
        if (!img.plan_read(acceptStale, minTimestamp, now, plan)) return false;
    }
    // Set before the mutex is released, so that the writer can see the slot is in use and choose
    // another during the copy.
    img.set_held_slot(record, plan.slot);
    lock.unlock();

    img.copy_frame(plan.slot, destination, byteCount);

    // A timeout here does not spoil the copied frame, so the call still succeeds. The hold then
    // stays until the next read replaces it or the record is freed.
    if (lock.relock()) {
        // The record may have passed to another process during the copy, and its hold must not be
        // cleared.
        if (img.reader_pid(record) == pid) img.set_held_slot(record, -1);
        lock.unlock();
    }
    if (timestamp) *timestamp = plan.timestamp;
    if (sequence) *sequence = plan.sequence;
    if (stale) *stale = plan.stale;
    lastSequence_ = plan.sequence;
    return true;
}

void FrameRelay::close() noexcept {
    if (view_) {
        TimedMutexLock lock = relay_lock(mutex_);
        relay::RelayImage img = image();
        const uint32_t pid = GetCurrentProcessId();
        // Only this process writes its own record's pid, and a record freed
        // early merely frees a slot: it needs no mutex. The writer pid does
        // (a newer writer may be registering); without the mutex it is left
        // to go stale.
        if (readerIndex_ >= 0 && img.reader_pid(static_cast<uint32_t>(readerIndex_)) == pid)
            img.free_reader(static_cast<uint32_t>(readerIndex_));
        // The generation check keeps a displaced writer from erasing the pid of its successor.
        if (lock && writerRegistered_ && img.writer_generation() == writerGeneration_) img.set_writer_pid(0);
    }
    unmap();
    mutex_.reset();
    readerEvent_.reset();
    for (UniqueHandle& ev : readerEvents_) ev.reset();
    name_.clear();
    groupName_.clear();
    frameBytes_ = 0;
    mappingBytes_ = 0;
    writerRegistered_ = false;
    writerGeneration_ = 0;
    writerSlot_ = -1;
    readerIndex_ = -1;
    lastSequence_ = 0;
    lockTimedOut_ = false;
}

// Exchanges the local state without touching shared memory or taking a lock. Records there name
// the process and not the object, so they stay valid as long as index, generation, events and view
// move together; a new member has to be added here too.
void FrameRelay::swap(FrameRelay& other) noexcept {
    using std::swap;
    swap(geometry_, other.geometry_);
    swap(frameBytes_, other.frameBytes_);
    swap(mappingBytes_, other.mappingBytes_);
    swap(name_, other.name_);
    swap(groupName_, other.groupName_);
    swap(mapping_, other.mapping_);
    swap(mutex_, other.mutex_);
    swap(view_, other.view_);
    swap(writerRegistered_, other.writerRegistered_);
    swap(writerGeneration_, other.writerGeneration_);
    swap(writerSlot_, other.writerSlot_);
    swap(readerIndex_, other.readerIndex_);
    swap(lastSequence_, other.lastSequence_);
    swap(lockTimedOut_, other.lockTimedOut_);
    swap(readerEvent_, other.readerEvent_);
    swap(readerEvents_, other.readerEvents_);
}

}  // namespace qz
