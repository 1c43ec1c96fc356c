#pragma once
// The file calls the blob cache makes, as a seam: the Windows one
// (win_cache_files.h) makes them with Win32 file calls, the host tests' fake
// (tests/fake_cache_files.h) keeps an in-memory folder that can hold what
// Wine cannot make (reparse points on files). Paths are Windows paths.
#include "manager/release_content/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::content {

enum class FsStatus {
    Ok,
    NotFound,  // no such file or folder
    Exists,    // a new file's name is taken
    Sharing,   // another handle's sharing forbids it
    LockHeld,  // another handle holds the lock
    Failed,    // anything else
};

template <class T>
using FsResult = Result<T, FsStatus>;

// A path's own metadata, links not followed.
struct PathFacts {
    bool directory = false;
    bool reparse = false;
};

// What an open handle shows.
struct FileFacts {
    bool directory = false;
    bool reparse = false;
    uint32_t links = 0;
};

enum class OpenMode {
    Directory,  // a folder, held so that it cannot be renamed or removed (share read and write)
    ReadBlob,   // an existing file for reading, share read only
    LockFile,   // opened or created for reading and writing, share read and write
    NewPart,    // created new for writing, share read only
};

// One open handle; every mode opens the path itself, not what a reparse
// point names. Closed by the destructor.
class CacheFile {
public:
    virtual ~CacheFile() = default;
    virtual FsResult<FileFacts> facts() = 0;
    virtual FsResult<uint64_t> size() = 0;
    virtual FsStatus seek(uint64_t offset) = 0;
    // Up to `length` bytes; 0 at the end of the file.
    virtual FsResult<size_t> read(void* buffer, size_t length) = 0;
    // All `length` bytes.
    virtual FsStatus write(const void* data, size_t length) = 0;
    virtual FsStatus flush() = 0;
    // An exclusive lock of the whole file without waiting.
    virtual FsStatus lock_exclusive() = 0;
    // The canonical path of what is open.
    virtual FsResult<std::wstring> final_path() = 0;
};

class CacheFileSystem {
public:
    virtual ~CacheFileSystem() = default;
    virtual FsResult<std::wstring> current_directory() = 0;
    virtual FsResult<PathFacts> path_facts(const std::wstring& path) = 0;
    virtual FsStatus create_directory(const std::wstring& path) = 0;
    virtual FsResult<std::unique_ptr<CacheFile>> open(const std::wstring& path, OpenMode mode) = 0;
    virtual FsStatus delete_file(const std::wstring& path) = 0;
    // Renames a file; never replaces an existing one.
    virtual FsStatus move_file(const std::wstring& from, const std::wstring& to) = 0;
    // The names in `folder` other than "." and "..", at most `limit`.
    virtual FsResult<std::vector<std::wstring>> list(const std::wstring& folder, size_t limit) = 0;
};

}  // namespace qz::content
