/*
 * Folds the cache's detailed failure reasons into the few release-content codes, so distinctions
 * such as a held lock versus a missing file end here.
 */
#include "manager/release_content/blob_cache/cache_error.h"

namespace qz::content {

ContentError content_error_of(CacheError error) {
    switch (error) {
        case CacheError::NoSpace:
        case CacheError::TooManyWriters:
        case CacheError::FolderTooLarge: return ContentError::Limit;
        case CacheError::SizeMismatch:
        case CacheError::HashMismatch: return ContentError::Integrity;
        case CacheError::Busy: return ContentError::Busy;
        case CacheError::LockHeld:
        case CacheError::Refused:
        case CacheError::Io:
        case CacheError::Missing:
        case CacheError::Inconsistent:
        case CacheError::NoFile: return ContentError::Cache;
    }
    // Reached only by a value outside the enumerators, since the switch returns for each one.
    return ContentError::Cache;
}

}  // namespace qz::content
