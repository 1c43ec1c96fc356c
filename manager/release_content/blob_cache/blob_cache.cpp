/*
 * Stores blobs under their SHA-256 in one locked folder, within a byte budget, and hands them out
 * as open read handles. Opening pins the folder, takes the lock, verifies the files and rebuilds
 * the index from them, as no index is kept on disk. A caller then goes through begin, write and
 * commit; begin gives a writer holding either a stored blob or a new part file, and commit turns
 * both into a handle. The index and its totals are shared under mutex_, while a writer's file and
 * running hash are used without it, so a writer belongs to one thread at a time.
 */
#include "manager/release_content/blob_cache/blob_cache.h"

#include "manager/release_content/blob_cache/cache_paths.h"
#include "manager/release_content/json_rules.h"

#include <limits>

namespace qz::content {

namespace {

// Read step for verification, so that a blob of any size is hashed through one fixed buffer.
constexpr size_t kReadChunk = 65'536;

using Lock = std::lock_guard<std::recursive_mutex>;

// Compares against the remaining room instead of adding, so the test itself cannot wrap.
bool add_overflows(uint64_t a, uint64_t b) { return a > std::numeric_limits<uint64_t>::max() - b; }

// Takes the hash in front of the extension. Call it only for names that is_cache_file_name
// accepted: one shorter than 64 characters would be read past its end.
std::string narrow_key(std::wstring_view name) { return std::string(name.begin(), name.begin() + 64); }

}  // namespace

// ---- handles and writers ----------------------------------------------------

BlobHandle::BlobHandle(std::shared_ptr<BlobCache> cache, std::string key, uint64_t size, ReleaseMediaKind kind,
                       uint64_t serial, std::unique_ptr<CacheFile> file)
    : cache_(std::move(cache)),
      key_(std::move(key)),
      size_(size),
      kind_(kind),
      serial_(serial),
      file_(std::move(file)) {}

// cache_ is a shared owner, so the cache with its folder lock lives at least as long as its last
// handle.
BlobHandle::~BlobHandle() {
    // The file closes before the entry stops counting this reader, so that
    // an eviction never deletes a blob that is still open.
    file_.reset();
    cache_->reader_closed(key_, serial_);
}

CacheResult<size_t> BlobHandle::read_at(uint64_t offset, void* buffer, size_t length) {
    // Seek and read share the file's one position, so they must run as a pair when several threads
    // use the same handle.
    std::lock_guard<std::mutex> lock(readLock_);
    // An offset at or past the end is an ordinary end of data with 0 bytes, not an error.
    if (offset >= size_) return size_t{0};
    if (file_->seek(offset) != FsStatus::Ok) return CacheError::Io;
    auto got = file_->read(buffer, length);
    if (!got) return CacheError::Io;
    return *got;
}

// The source's pending_ becomes false, so only the new writer discards the part file when it is
// destroyed.
BlobWriter::BlobWriter(BlobWriter&& other) noexcept
    : cache_(std::move(other.cache_)),
      ref_(std::move(other.ref_)),
      stored_(std::move(other.stored_)),
      file_(std::move(other.file_)),
      sha_(other.sha_),
      written_(other.written_),
      pending_(std::exchange(other.pending_, false)) {}

BlobWriter& BlobWriter::operator=(BlobWriter&& other) noexcept {
    if (this != &other) {
        // The target's own unfinished part goes first, because discard needs the cache_ and ref_
        // that are overwritten next.
        if (pending_) (void)BlobCache::discard(*this);
        cache_ = std::move(other.cache_);
        ref_ = std::move(other.ref_);
        stored_ = std::move(other.stored_);
        file_ = std::move(other.file_);
        sha_ = other.sha_;
        written_ = other.written_;
        pending_ = std::exchange(other.pending_, false);
    }
    return *this;
}

// An abandoned writer deletes its part file and gives its reserved bytes back. A failure cannot be
// reported from here; a record whose file would not go stays marked for retry_discarded.
BlobWriter::~BlobWriter() {
    if (pending_) (void)BlobCache::discard(*this);
}

// ---- file safety ------------------------------------------------------------

CacheResult<Ok> BlobCache::check_regular_file(CacheFile& file) {
    const auto facts = file.facts();
    if (!facts) return CacheError::Io;
    // More than one link means that the same content has another name outside the cache's control,
    // through which it could be changed.
    if (facts->reparse || facts->directory || facts->links != 1) return CacheError::Refused;
    return Ok{};
}

// Checks the path before opening and the opened file afterwards, so a file swapped in between is
// still judged by what was really opened. Missing is kept apart from Io because begin treats the
// first as a cache miss and the second as a failure.
CacheResult<std::unique_ptr<CacheFile>> BlobCache::open_blob_file(const std::wstring& path) {
    const auto facts = fs_->path_facts(path);
    if (!facts) return facts.error() == FsStatus::NotFound ? CacheError::Missing : CacheError::Io;
    if (facts->reparse || facts->directory) return CacheError::Refused;
    auto file = fs_->open(path, OpenMode::ReadBlob);
    if (!file) return file.error() == FsStatus::NotFound ? CacheError::Missing : CacheError::Io;
    if (auto regular = check_regular_file(**file); !regular) return regular.error();
    return std::move(*file);
}

CacheResult<Ok> BlobCache::remove_cache_file(const std::wstring& path) {
    // The last barrier before a deletion: a name that is not in the cache's own form is refused,
    // whatever the caller asked for.
    if (!is_cache_file_name(last_component(path))) return CacheError::Refused;
    const auto facts = fs_->path_facts(path);
    // A file already gone counts as removed, so a deletion can be repeated after a partial
    // failure.
    if (!facts) return facts.error() == FsStatus::NotFound ? CacheResult<Ok>(Ok{}) : CacheError::Io;
    if (facts->reparse || facts->directory) return CacheError::Refused;
    const FsStatus removed = fs_->delete_file(path);
    if (removed != FsStatus::Ok && removed != FsStatus::NotFound) return CacheError::Io;
    return Ok{};
}

// Compares the length before and after reading as well as the hash, so a file that grows or
// shrinks meanwhile is not accepted. Moves the file position and leaves it at the end of the data
// read.
CacheResult<Ok> BlobCache::hash_blob_file(CacheFile& file, std::string_view key, uint64_t size) {
    const auto before = file.size();
    if (!before) return CacheError::Io;
    if (*before != size) return CacheError::SizeMismatch;
    if (file.seek(0) != FsStatus::Ok) return CacheError::Io;
    Sha256 sha;
    std::vector<unsigned char> buffer(kReadChunk);
    uint64_t left = size;
    while (left > 0) {
        // With full reads, 150,000 bytes take steps of 65,536, 65,536 and 18,928.
        const size_t want = left < kReadChunk ? static_cast<size_t>(left) : kReadChunk;
        const auto got = file.read(buffer.data(), want);
        // Zero bytes while some are still expected means an early end; without this test the loop
        // would never finish.
        if (!got || *got == 0) return CacheError::Io;
        sha.update(buffer.data(), *got);
        left -= *got;
    }
    const auto after = file.size();
    if (!after) return CacheError::Io;
    if (*after != size) return CacheError::SizeMismatch;
    if (sha.finish_hex() != key) return CacheError::HashMismatch;
    return Ok{};
}

// ---- opening ----------------------------------------------------------------

BlobCache::~BlobCache() = default;

CacheResult<std::shared_ptr<BlobCache>> BlobCache::open(std::wstring folder, std::shared_ptr<CacheFileSystem> fs,
                                                        BlobCacheLimits limits) {
    // Owned from the start, so each early return below also releases the folder handles and the
    // lock taken so far.
    std::shared_ptr<BlobCache> cache(new BlobCache(std::move(fs), limits));
    CacheFileSystem& files = *cache->fs_;
    if (!is_absolute_path(folder)) {
        // Rooted or drive-relative forms ("\x", "C:x", a bad "\\?\") are not taken apart.
        if (!folder.empty() && (folder[0] == L'\\' || folder[0] == L'/' || (folder.size() > 1 && folder[1] == L':')))
            return CacheError::Refused;
        const auto cwd = files.current_directory();
        if (!cwd) return CacheError::Io;
        folder = join_path(*cwd, folder);
    }
    const auto split = split_absolute_path(folder);
    // A bare root has no components and is refused, so the cache never lives directly in one.
    if (!split || split->parentStep || split->components.empty()) return CacheError::Refused;

    // Every folder from the first normal component down is made if missing
    // and held open, so that none of them can be swapped for a link.
    std::wstring path = split->root;
    for (const std::wstring& component : split->components) {
        path = path == split->root ? path + component : join_path(path, component);
        const auto facts = files.path_facts(path);
        if (!facts) {
            if (facts.error() != FsStatus::NotFound) return CacheError::Io;
            const FsStatus made = files.create_directory(path);
            // Exists is accepted because another process may create the folder after the check
            // above; the facts of the opened folder decide below.
            if (made != FsStatus::Ok && made != FsStatus::Exists) return CacheError::Io;
        } else if (facts->reparse || !facts->directory) {
            return CacheError::Refused;
        }
        auto dir = files.open(path, OpenMode::Directory);
        if (!dir) return CacheError::Io;
        // Asked again through the open handle, since the path may have changed after path_facts
        // looked at it.
        const auto held = (*dir)->facts();
        if (!held) return CacheError::Io;
        if (held->reparse || !held->directory) return CacheError::Refused;
        cache->folderHandles_.push_back(std::move(*dir));
    }
    const auto canonical = cache->folderHandles_.back()->final_path();
    if (!canonical) return CacheError::Io;
    // Later file names are built on the path reported by the held folder, not on the caller's
    // spelling.
    cache->folder_ = *canonical;

    const std::wstring lock_path = join_path(cache->folder_, kCacheLockName);
    if (const auto facts = files.path_facts(lock_path)) {
        if (facts->reparse || facts->directory) return CacheError::Refused;
    } else if (facts.error() != FsStatus::NotFound) {
        return CacheError::Io;
    }
    auto lock_file = files.open(lock_path, OpenMode::LockFile);
    if (!lock_file) return CacheError::Io;
    if (auto regular = cache->check_regular_file(**lock_file); !regular) return regular.error();
    const FsStatus locked = (*lock_file)->lock_exclusive();
    // Kept apart from Io so that the caller can tell a cache already in use from a broken one.
    if (locked == FsStatus::LockHeld) return CacheError::LockHeld;
    if (locked != FsStatus::Ok) return CacheError::Io;
    cache->lockFile_ = std::move(*lock_file);

    // Must follow the lock: scan deletes leftover part files, which could otherwise belong to a
    // writer in another process.
    if (auto scanned = cache->scan(); !scanned) return scanned.error();
    Lock lock(cache->mutex_);
    // Brings a folder that is over the byte budget back within it, oldest use first. Nothing is
    // being added, so the entry count is not tested.
    if (auto trimmed = cache->evict(0, false); !trimmed) return trimmed.error();
    return cache;
}

CacheResult<Ok> BlobCache::scan() {
    // The lock file is the cache's own and does not count as an entry.
    auto names = fs_->list(folder_, kMaxCacheEntries + 2);
    if (!names) return CacheError::Io;
    uint64_t counted = 0;
    for (const std::wstring& name : *names) counted += name != kCacheLockName;
    // Decided before any file is hashed or deleted.
    if (counted > kMaxCacheEntries) return CacheError::FolderTooLarge;

    Lock lock(mutex_);
    for (const std::wstring& name : *names) {
        if (name == kCacheLockName) continue;
        if (!is_cache_file_name(name)) {
            // Files of other names are left in place, but evict counts them toward the entry
            // limit.
            ++foreignCount_;
            continue;
        }
        const std::wstring path = join_path(folder_, name);
        auto file = open_blob_file(path);
        if (!file) return file.error();
        const auto size = (*file)->size();
        if (!size) return CacheError::Io;
        // Position 65 skips the 64 hash characters and the separator. A cache file with another
        // extension is left over from an unfinished write and is deleted below.
        const bool blob = last_component(name).substr(65) == L"blob";
        bool keep = false;
        if (blob && *size >= 1 && *size <= kMaxVideoBytes) {
            const std::string key = narrow_key(name);
            const auto verified = hash_blob_file(**file, key, *size);
            if (verified) {
                // Earlier use is not recorded on disk, so after opening the listing order stands
                // in for it until blobs are used again.
                const auto use = next_use();
                if (!use || add_overflows(storedBytes_, *size)) return CacheError::Inconsistent;
                storedBytes_ += *size;
                entries_[key] = Entry{{}, *size, *use, 0, ++serialCounter_};
                keep = true;
            } else if (verified.error() != CacheError::SizeMismatch && verified.error() != CacheError::HashMismatch) {
                return verified.error();
            }
        }
        if (!keep) {
            // Closed before the delete: an open file cannot be deleted.
            file->reset();
            if (auto removed = remove_cache_file(path); !removed) return removed.error();
        }
    }
    return Ok{};
}

// ---- index ------------------------------------------------------------------

CacheResult<uint64_t> BlobCache::next_use() {
    // A wrapped counter would make the newest entry look like the oldest and the first to be
    // evicted.
    if (useCounter_ == std::numeric_limits<uint64_t>::max()) return CacheError::Inconsistent;
    return ++useCounter_;
}

BlobCache::Usage BlobCache::usage() const {
    // One lock for all the figures, so they describe the same moment.
    Lock lock(mutex_);
    return Usage{entries_.size(), storedBytes_, pendingCount_, pendingBytes_, foreignCount_};
}

// Deletes unread blobs, least recently used first, until the incoming bytes fit. With a budget of
// 100, 70 stored, 20 pending and 30 incoming make 120; evicting an entry of 25 brings it to 95.
// The caller must hold mutex_.
CacheResult<Ok> BlobCache::evict(uint64_t incoming, bool count_new) {
    // Refused before anything is deleted, since not even an empty cache could hold it.
    if (incoming > limits_.byteBudget) return CacheError::NoSpace;
    for (;;) {
        // The second test adds stored and pending bytes itself, which is sound only because the
        // first has ruled out an overflow there.
        if (add_overflows(storedBytes_, pendingBytes_) || add_overflows(storedBytes_ + pendingBytes_, incoming))
            return CacheError::Inconsistent;
        // Pending writers count with their full declared size, so several at once cannot together
        // exceed the budget.
        const uint64_t used = storedBytes_ + pendingBytes_ + incoming;
        const uint64_t count = entries_.size() + pending_.size() + foreignCount_;
        if (used <= limits_.byteBudget && (!count_new || count < kMaxCacheEntries)) return Ok{};
        auto victim = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.readers == 0 && (victim == entries_.end() || it->second.lastUse < victim->second.lastUse))
                victim = it;
        }
        // Everything left has readers or is still being written. Blobs evicted in earlier rounds
        // stay deleted.
        if (victim == entries_.end()) return CacheError::NoSpace;
        // The file goes before the entry, so a failed deletion leaves the blob indexed and its
        // bytes counted.
        if (auto removed = remove_cache_file(blob_path(folder_, victim->first)); !removed) return removed.error();
        if (storedBytes_ < victim->second.size) return CacheError::Inconsistent;
        storedBytes_ -= victim->second.size;
        entries_.erase(victim);
    }
}

CacheResult<Ok> BlobCache::remove_pending_entry(const std::string& key) {
    const auto it = pending_.find(key);
    // Everything is tested before the first change, so a failure leaves the totals as they were.
    if (it == pending_.end() || pendingBytes_ < it->second.size || pendingCount_ == 0) return CacheError::Inconsistent;
    pendingBytes_ -= it->second.size;
    --pendingCount_;
    pending_.erase(it);
    return Ok{};
}

CacheResult<Ok> BlobCache::retry_discarded() {
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Stepped forward first, because remove_pending_entry erases the current element.
        const auto current = it++;
        // Records without the mark belong to writers still at work.
        if (!current->second.discarded) continue;
        for (const std::wstring& file : current->second.files) {
            if (auto removed = remove_cache_file(file); !removed) return removed.error();
        }
        // The key passed is the map's own, so remove_pending_entry must not use it after its
        // erase.
        if (auto dropped = remove_pending_entry(current->first); !dropped) return dropped.error();
    }
    return Ok{};
}

std::shared_ptr<BlobHandle> BlobCache::make_handle(const BlobRef& ref, Entry& entry, std::unique_ptr<CacheFile> file) {
    // A count and not a flag: a handle that has just expired may still be waiting for the lock in
    // reader_closed while begin makes its successor.
    ++entry.readers;
    std::shared_ptr<BlobHandle> handle(
        new BlobHandle(shared_from_this(), ref.sha256, ref.sizeBytes, ref.kind, entry.serial, std::move(file)));
    // The entry does not own the handle; it only lets a later begin share it while someone else
    // keeps it alive.
    entry.handle = handle;
    return handle;
}

// The serial tells a dropped entry from a later one under the same key, so a late close cannot
// lower the wrong count. This may run with the lock already held by the same thread, when begin
// fails while holding the last reference to a handle, and so needs the recursive mutex.
void BlobCache::reader_closed(const std::string& key, uint64_t serial) {
    Lock lock(mutex_);
    const auto it = entries_.find(key);
    if (it != entries_.end() && it->second.serial == serial && it->second.readers > 0) --it->second.readers;
}

// ---- writing ----------------------------------------------------------------

CacheResult<BlobWriter> BlobCache::begin(const BlobRef& ref) {
    // The hash becomes part of a file name, so its form is checked before any path is built from
    // it.
    if (!is_lowercase_sha256(ref.sha256)) return CacheError::Refused;
    Lock lock(mutex_);
    // Frees the names and bytes of earlier failed discards, which would otherwise make this call
    // Busy or short of space.
    if (auto retried = retry_discarded(); !retried) return retried.error();

    BlobWriter writer;
    writer.cache_ = shared_from_this();
    writer.ref_ = ref;
    if (auto it = entries_.find(ref.sha256); it != entries_.end()) {
        Entry& entry = it->second;
        if (entry.size != ref.sizeBytes) return CacheError::SizeMismatch;
        // A live handle is shared without opening or hashing the file again.
        if (auto live = entry.handle.lock()) {
            const auto use = next_use();
            if (!use) return use.error();
            entry.lastUse = *use;
            writer.stored_ = std::move(live);
            return writer;
        }
        const std::wstring path = blob_path(folder_, ref.sha256);
        auto file = open_blob_file(path);
        // With no handle alive, the file may have changed since it was last verified, so it is
        // hashed again before it is handed out.
        CacheResult<Ok> verified = file ? hash_blob_file(**file, ref.sha256, ref.sizeBytes) : file.error();
        if (verified) {
            const auto use = next_use();
            if (!use) return use.error();
            entry.lastUse = *use;
            writer.stored_ = make_handle(ref, entry, std::move(*file));
            return writer;
        }
        const CacheError why = verified.error();
        // Other failures say nothing about the content, so the entry is kept and the error
        // returned.
        if (why != CacheError::SizeMismatch && why != CacheError::HashMismatch && why != CacheError::Missing)
            return why;
        // Corrupt or gone: dropped, and fetched again as a miss.
        if (file) file->reset();
        if (auto removed = remove_cache_file(path); !removed) return removed.error();
        if (storedBytes_ < entry.size) return CacheError::Inconsistent;
        storedBytes_ -= entry.size;
        entries_.erase(it);
    }

    if (pending_.count(ref.sha256)) return CacheError::Busy;
    if (pendingCount_ >= limits_.maxPendingWriters) return CacheError::TooManyWriters;
    // Room is made before the part file exists; the bytes are reserved only once it is open, so a
    // failed open leaves no reservation behind.
    if (auto room = evict(ref.sizeBytes, true); !room) return room.error();
    const std::wstring part = part_path(folder_, ref.sha256);
    auto file = fs_->open(part, OpenMode::NewPart);
    if (!file) return CacheError::Io;
    if (add_overflows(pendingBytes_, ref.sizeBytes)) return CacheError::Inconsistent;
    pendingBytes_ += ref.sizeBytes;
    ++pendingCount_;
    // The list names what discard has to delete; commit changes it when the file is renamed.
    pending_[ref.sha256] = Pending{{part}, ref.sizeBytes, false};
    writer.file_ = std::move(*file);
    writer.pending_ = true;
    return writer;
}

CacheResult<Ok> BlobCache::write(BlobWriter& writer, std::string_view bytes) {
    // A writer that begin filled from the cache also ends here: it has no file and goes straight
    // to commit.
    if (!writer.pending_ || !writer.file_) return CacheError::NoFile;
    CacheError failure = CacheError::SizeMismatch;
    // With 10 bytes declared and 8 written, a chunk of 3 is refused whole. This or a failed write
    // discards the writer, and later calls get NoFile.
    if (!add_overflows(writer.written_, bytes.size()) && writer.written_ + bytes.size() <= writer.ref_.sizeBytes) {
        if (writer.file_->write(bytes.data(), bytes.size()) == FsStatus::Ok) {
            // Hashed only after the file took the bytes, so hash and count describe what was
            // written.
            writer.sha_.update(bytes);
            writer.written_ += bytes.size();
            return Ok{};
        }
        failure = CacheError::Io;
    }
    (void)discard(writer);
    return failure;
}

CacheResult<std::shared_ptr<BlobHandle>> BlobCache::commit(BlobWriter& writer) {
    // A cache hit needs no file work; its handle was made or found by begin.
    if (writer.stored_) return std::move(writer.stored_);
    if (!writer.pending_) return CacheError::NoFile;
    BlobCache& cache = *writer.cache_;
    const BlobRef ref = writer.ref_;

    // Finishes the part file; any failure discards the writer.
    auto finish = [&]() -> CacheResult<std::shared_ptr<BlobHandle>> {
        // Length and hash are settled before the costly flush and before the cache is locked.
        if (writer.written_ != ref.sizeBytes) return CacheError::SizeMismatch;
        if (writer.sha_.finish_hex() != ref.sha256) return CacheError::HashMismatch;
        if (!writer.file_) return CacheError::NoFile;
        // Flushed before the rename, so that the final name is not given to data still waiting to
        // be written.
        if (writer.file_->flush() != FsStatus::Ok) return CacheError::Io;
        // Closed so that the file can be renamed.
        writer.file_.reset();

        Lock lock(cache.mutex_);
        if (add_overflows(cache.storedBytes_, ref.sizeBytes)) return CacheError::Inconsistent;
        // The new total and the use number are worked out before the move, so neither can fail
        // once the blob has its final name.
        const uint64_t stored = cache.storedBytes_ + ref.sizeBytes;
        const auto use = cache.next_use();
        if (!use) return use.error();
        const auto record = cache.pending_.find(ref.sha256);
        if (record == cache.pending_.end()) return CacheError::Inconsistent;
        const std::wstring part = part_path(cache.folder_, ref.sha256);
        const std::wstring blob = blob_path(cache.folder_, ref.sha256);
        if (cache.fs_->move_file(part, blob) != FsStatus::Ok) return CacheError::Io;
        // From here a discard must delete the renamed file, no longer the part.
        record->second.files = {blob};
        auto file = cache.open_blob_file(blob);
        if (!file) return file.error();
        // Reads the file back, so the handle stands for what the disk returns and not just for
        // what was sent to it.
        if (auto verified = cache.hash_blob_file(**file, ref.sha256, ref.sizeBytes); !verified) return verified.error();
        if (auto dropped = cache.remove_pending_entry(ref.sha256); !dropped) return dropped.error();
        // Set after the pending bytes are taken off, so the blob is not counted twice.
        cache.storedBytes_ = stored;
        Entry& entry = cache.entries_[ref.sha256];
        entry = Entry{{}, ref.sizeBytes, *use, 0, ++cache.serialCounter_};
        // The entry now owns the file; a writer still pending would delete it on destruction.
        writer.pending_ = false;
        return cache.make_handle(ref, entry, std::move(*file));
    };
    auto handle = finish();
    // The lock taken inside finish has been released by now. If the cleanup fails too, its error
    // replaces the first one.
    if (!handle && writer.pending_) {
        if (auto discarded = discard(writer); !discarded) return discarded.error();
    }
    return handle;
}

CacheResult<Ok> BlobCache::discard(BlobWriter& writer) {
    // The file must be closed before discard_locked can delete it.
    writer.file_.reset();
    writer.stored_.reset();
    if (!writer.pending_) return Ok{};
    // Cleared before the deletion, so even after a failure the destructor or a second discard does
    // nothing more; the retry belongs to the record.
    writer.pending_ = false;
    BlobCache& cache = *writer.cache_;
    Lock lock(cache.mutex_);
    return cache.discard_locked(writer);
}

CacheResult<Ok> BlobCache::discard_locked(BlobWriter& writer) {
    const auto record = pending_.find(writer.ref_.sha256);
    if (record == pending_.end()) return CacheError::Inconsistent;
    // Marked before deleting: if that fails, the record stays and keeps its bytes reserved, as the
    // file still takes up space.
    record->second.discarded = true;
    for (const std::wstring& file : record->second.files) {
        // Left marked: the next begin retries the deletion.
        if (auto removed = remove_cache_file(file); !removed) return removed.error();
    }
    return remove_pending_entry(writer.ref_.sha256);
}

// A best-effort cleanup: blobs being read, being written or of another size are skipped, and a
// failed deletion leaves its entry in the index.
void BlobCache::remove_unused(const std::vector<BlobRef>& refs) {
    for (const BlobRef& ref : refs) {
        // Taken anew for each blob, so other threads can use the cache between deletions.
        Lock lock(mutex_);
        if (!is_lowercase_sha256(ref.sha256) || pending_.count(ref.sha256)) continue;
        const auto it = entries_.find(ref.sha256);
        if (it == entries_.end() || it->second.size != ref.sizeBytes || it->second.readers > 0) continue;
        if (!remove_cache_file(blob_path(folder_, ref.sha256))) continue;
        if (storedBytes_ < it->second.size) continue;
        storedBytes_ -= it->second.size;
        entries_.erase(it);
    }
}

// ---- the names used elsewhere -----------------------------------------------

CacheResult<std::shared_ptr<BlobCache>> open_blob_cache(std::wstring folder, std::shared_ptr<CacheFileSystem> fs,
                                                        BlobCacheLimits limits) {
    return BlobCache::open(std::move(folder), std::move(fs), limits);
}
CacheResult<BlobWriter> begin_blob(BlobCache& cache, const BlobRef& ref) { return cache.begin(ref); }
// A writer carries its own cache, so writing, committing and discarding need no cache argument.
CacheResult<Ok> write_blob_chunk(BlobWriter& writer, std::string_view bytes) { return BlobCache::write(writer, bytes); }
CacheResult<std::shared_ptr<BlobHandle>> commit_blob(BlobWriter& writer) { return BlobCache::commit(writer); }
CacheResult<Ok> discard_blob_writer(BlobWriter& writer) { return BlobCache::discard(writer); }
void remove_unused_blobs(BlobCache& cache, const std::vector<BlobRef>& refs) { cache.remove_unused(refs); }

}  // namespace qz::content
