#pragma once
// The files the control host touches: the settings file and its folder, the
// log folder, and the media paths it checks. UTF-16 paths; "/" and "\" are
// both separators. The Windows program uses win_file_system.cpp; tests a
// fake held in memory.
#include <cstdint>
#include <string>
#include <string_view>

namespace qz::control {

class FileSystem {
public:
    enum class Kind { Missing, File, Folder, Other, Error };

    struct Entry {
        // Missing only when the path or a folder on it is not found; Error
        // for every other failure to read the metadata.
        Kind kind = Kind::Missing;
        uint64_t size = 0;
        int64_t lastWrite = 0;  // file time, 100 ns units
    };

    struct Contents {
        bool ok = false;
        std::string bytes;  // at most the limit asked for
    };

    enum class WriteOutcome { NotCreated, CreatedButFailed, Written };

    virtual ~FileSystem() = default;

    virtual Entry stat(const std::u16string& path) = 0;
    // The folder can be opened for listing.
    virtual bool can_list(const std::u16string& folder) = 0;
    // Reads up to `maxBytes` bytes of a file.
    virtual Contents read_file(const std::u16string& path, size_t maxBytes) = 0;
    // Creates the folder and its missing parents; true when it exists after.
    virtual bool create_folders(const std::u16string& folder) = 0;
    // Creates a new file (failing if it exists) shared for read, write and
    // delete, writes all bytes, flushes them to disk and closes it.
    virtual WriteOutcome write_new_file(const std::u16string& path, std::string_view bytes) = 0;
    // Replaces `target` by `source` (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
    virtual bool replace_file(const std::u16string& source, const std::u16string& target) = 0;
    // Deletes a file; failures are ignored.
    virtual void delete_file(const std::u16string& path) = 0;
};

}  // namespace qz::control
