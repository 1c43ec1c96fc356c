#pragma once
// The release media cache: a folder of content-addressed blobs, each named
// by the lower-case SHA-256 of its bytes and verified before it is handed
// out. One process at a time has a folder open (an exclusive lock file);
// links of any kind are refused; the size is bounded (256 MiB, 4096
// entries) by evicting the least recently used blobs nobody reads.
//
// Threads: every function may be called from any thread. One lock guards
// the index; begin, commit, discard, removal and eviction (with their
// verification reads) run under it, chunk writes run without it (a pending
// writer owns its ".part" file). A BlobHandle keeps its blob file open for
// reading (share read only, so nobody changes or deletes it meanwhile); its
// entry counts as read until the handle has closed that file.
#include "manager/release_content/blob_cache/cache_error.h"
#include "manager/release_content/blob_cache/cache_files.h"
#include "manager/release_content/media_kind.h"
#include "manager/release_content/sha256.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qz::content {

// The identity of one cached medium.
struct BlobRef {
    std::string sha256;  // the key: 64 lower-case hexadecimal digits
    uint64_t sizeBytes = 0;
    ReleaseMediaKind kind = ReleaseMediaKind::Image;
};

struct BlobCacheLimits {
    uint64_t byteBudget = 268'435'456;  // 256 MiB
    uint64_t maxPendingWriters = 2;
};

inline constexpr uint64_t kMaxCacheEntries = 4096;

class BlobCache;

// A committed blob, open for reading.
class BlobHandle {
public:
    ~BlobHandle();
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;

    const std::string& key() const { return key_; }
    uint64_t size() const { return size_; }
    ReleaseMediaKind kind() const { return kind_; }

    // Up to `length` bytes from `offset` (0 at the end), under the handle's
    // own lock.
    CacheResult<size_t> read_at(uint64_t offset, void* buffer, size_t length);

private:
    friend class BlobCache;
    BlobHandle(std::shared_ptr<BlobCache> cache, std::string key, uint64_t size, ReleaseMediaKind kind, uint64_t serial,
               std::unique_ptr<CacheFile> file);

    std::shared_ptr<BlobCache> cache_;
    std::string key_;
    uint64_t size_;
    ReleaseMediaKind kind_;
    uint64_t serial_;  // the identity of the index entry that counts this reader
    std::mutex readLock_;
    std::unique_ptr<CacheFile> file_;
};

// One load's way into the cache: a blob already stored (its handle), or a
// pending ".part" being written. Dropped unfinished, it is discarded.
class BlobWriter {
public:
    BlobWriter(BlobWriter&& other) noexcept;
    BlobWriter& operator=(BlobWriter&& other) noexcept;
    ~BlobWriter();

    bool stored() const { return static_cast<bool>(stored_); }
    bool pending() const { return pending_; }
    uint64_t written() const { return written_; }

private:
    friend class BlobCache;
    BlobWriter() = default;

    std::shared_ptr<BlobCache> cache_;
    BlobRef ref_;
    std::shared_ptr<BlobHandle> stored_;
    std::unique_ptr<CacheFile> file_;
    Sha256 sha_;
    uint64_t written_ = 0;
    bool pending_ = false;
};

class BlobCache : public std::enable_shared_from_this<BlobCache> {
public:
    BlobCache(const BlobCache&) = delete;
    BlobCache& operator=(const BlobCache&) = delete;
    ~BlobCache();

    // The canonical folder path.
    const std::wstring& folder() const { return folder_; }

    struct Usage {
        uint64_t entries = 0;
        uint64_t storedBytes = 0;
        uint64_t pendingCount = 0;
        uint64_t pendingBytes = 0;
        uint64_t foreignCount = 0;
    };
    Usage usage() const;

    static CacheResult<std::shared_ptr<BlobCache>> open(std::wstring folder, std::shared_ptr<CacheFileSystem> fs,
                                                        BlobCacheLimits limits);
    CacheResult<BlobWriter> begin(const BlobRef& ref);
    static CacheResult<Ok> write(BlobWriter& writer, std::string_view bytes);
    static CacheResult<std::shared_ptr<BlobHandle>> commit(BlobWriter& writer);
    static CacheResult<Ok> discard(BlobWriter& writer);
    void remove_unused(const std::vector<BlobRef>& refs);

private:
    friend class BlobHandle;

    struct Entry {
        std::weak_ptr<BlobHandle> handle;
        uint64_t size = 0;
        uint64_t lastUse = 0;
        uint64_t readers = 0;  // handles made and not yet closed
        uint64_t serial = 0;   // this entry's identity, which its handles carry
    };
    struct Pending {
        std::vector<std::wstring> files;
        uint64_t size = 0;
        bool discarded = false;
    };

    BlobCache(std::shared_ptr<CacheFileSystem> fs, BlobCacheLimits limits) : fs_(std::move(fs)), limits_(limits) {}

    CacheResult<Ok> scan();
    CacheResult<Ok> evict(uint64_t incoming, bool count_new);
    CacheResult<Ok> remove_pending_entry(const std::string& key);
    CacheResult<Ok> retry_discarded();
    CacheResult<Ok> discard_locked(BlobWriter& writer);
    CacheResult<uint64_t> next_use();
    std::shared_ptr<BlobHandle> make_handle(const BlobRef& ref, Entry& entry, std::unique_ptr<CacheFile> file);
    void reader_closed(const std::string& key, uint64_t serial);

    // File safety: the checks every open and delete goes through.
    CacheResult<Ok> check_regular_file(CacheFile& file);
    CacheResult<std::unique_ptr<CacheFile>> open_blob_file(const std::wstring& path);
    CacheResult<Ok> remove_cache_file(const std::wstring& path);
    CacheResult<Ok> hash_blob_file(CacheFile& file, std::string_view key, uint64_t size);

    std::shared_ptr<CacheFileSystem> fs_;
    BlobCacheLimits limits_;
    std::wstring folder_;
    std::vector<std::unique_ptr<CacheFile>> folderHandles_;
    std::unique_ptr<CacheFile> lockFile_;

    // The index. Recursive: a handle dropped while the index is held
    // counts itself out under the same lock.
    mutable std::recursive_mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, Pending> pending_;
    uint64_t foreignCount_ = 0;
    uint64_t storedBytes_ = 0;
    uint64_t pendingBytes_ = 0;
    uint64_t pendingCount_ = 0;
    uint64_t useCounter_ = 0;
    uint64_t serialCounter_ = 0;
};

// The cache's operations by their names elsewhere in the manager.
CacheResult<std::shared_ptr<BlobCache>> open_blob_cache(std::wstring folder, std::shared_ptr<CacheFileSystem> fs,
                                                        BlobCacheLimits limits = {});
CacheResult<BlobWriter> begin_blob(BlobCache& cache, const BlobRef& ref);
// On failure the writer has been discarded.
CacheResult<Ok> write_blob_chunk(BlobWriter& writer, std::string_view bytes);
// A stored writer yields its handle; a pending one is finished and verified.
CacheResult<std::shared_ptr<BlobHandle>> commit_blob(BlobWriter& writer);
CacheResult<Ok> discard_blob_writer(BlobWriter& writer);
// Deletes each listed blob that is stored with that size and not read.
void remove_unused_blobs(BlobCache& cache, const std::vector<BlobRef>& refs);

}  // namespace qz::content
