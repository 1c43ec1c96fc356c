#pragma once
// The files the control host touches: the settings file and its folder, the
// log folder, and the media paths it checks. UTF-16 paths; "/" and "\" are
// both separators. The Windows program uses file_system_win.cpp; tests a
// fake held in memory.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

    // One entry of a folder listing, with the size and time the listing
    // itself reports (no file is opened for them).
    struct FolderEntry {
        std::u16string name;
        bool folder = false;
        // A reparse point of the name-surrogate kind: a symbolic link or a
        // junction.
        bool link = false;
        uint64_t size = 0;
        int64_t lastWrite = 0;  // file time, 100 ns units

        bool operator==(const FolderEntry&) const = default;
    };

    struct Listing {
        // OpenFailed: the folder could not be opened for listing;
        // ReadFailed: the listing broke off.
        enum class Result { Listed, OpenFailed, ReadFailed } result = Result::OpenFailed;
        std::vector<FolderEntry> entries;  // "." and ".." left out
    };

    // A file opened for appending, closed when destroyed.
    class AppendFile {
    public:
        virtual ~AppendFile() = default;
        virtual bool append(std::string_view bytes) = 0;
        virtual uint64_t size() = 0;
    };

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
    // The entries of a folder, not recursive.
    virtual Listing list_folder(const std::u16string& folder) = 0;
    // Opens a file for appending, creating it when missing; null on failure.
    virtual std::unique_ptr<AppendFile> open_append(const std::u16string& path) = 0;
};

}  // namespace qz::control
