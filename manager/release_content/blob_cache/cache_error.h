#pragma once
// Why a blob cache operation failed, and the release-content code each
// reason becomes at the cache's border.
#include "manager/release_content/content_error.h"
#include "manager/release_content/result.h"

namespace qz::content {

enum class CacheError {
    NoSpace,         // larger than the budget, or nothing left to evict
    TooManyWriters,  // the pending writers' limit is reached
    FolderTooLarge,  // more than 4096 entries when opening
    SizeMismatch,    // a size other than the expected one
    HashMismatch,    // content whose SHA-256 is not its key
    Busy,            // the key is being written by another writer
    LockHeld,        // another process has the cache open
    Refused,         // a link, a directory for a file (or the reverse), "..", a foreign name
    Io,              // a file-system failure
    Missing,         // a file that should be there is not (a file-system failure)
    Inconsistent,    // a counter overflow or a missing index record
    NoFile,          // a writer without its file
};

ContentError content_error_of(CacheError error);

template <class T>
using CacheResult = Result<T, CacheError>;

}  // namespace qz::content
