#pragma once
// An in-memory FileSystem for host-tree tests, with failures injected per
// step. Paths compare with "\" and "/" alike.
#include "controlhost/platform/file_system.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace qz::control::test {

class FakeFileSystem : public FileSystem {
public:
    struct Node {
        Kind kind = Kind::File;
        std::string bytes;
        int64_t lastWrite = 0;
    };

    // Set-up.
    void add_file(const std::u16string& path, std::string bytes, int64_t lastWrite = 1);
    void add_folder(const std::u16string& path);
    // Removes a file, or a folder with everything below it.
    void remove(const std::u16string& path);
    std::optional<std::string> file(const std::u16string& path) const;
    // Every path below `folder` (direct or not), "/"-separated.
    std::set<std::u16string> paths_below(const std::u16string& folder) const;

    // Injected failures.
    std::set<std::u16string> statErrors;  // stat answers Error
    std::set<std::u16string> unreadable;  // read_file fails
    std::set<std::u16string> unlistable;  // can_list fails
    bool failCreateFolders = false;
    std::optional<WriteOutcome> writeFailure;  // NotCreated or CreatedButFailed
    bool failReplace = false;
    std::set<std::u16string> links;  // listed as symbolic links or junctions
    // Listings of these folders fail as given.
    std::map<std::u16string, Listing::Result> listFailures;
    int listCalls = 0;

    Entry stat(const std::u16string& path) override;
    bool can_list(const std::u16string& folder) override;
    Contents read_file(const std::u16string& path, size_t maxBytes) override;
    bool create_folders(const std::u16string& folder) override;
    WriteOutcome write_new_file(const std::u16string& path, std::string_view bytes) override;
    bool replace_file(const std::u16string& source, const std::u16string& target) override;
    void delete_file(const std::u16string& path) override;
    Listing list_folder(const std::u16string& folder) override;
    std::unique_ptr<AppendFile> open_append(const std::u16string& path) override;

    static std::u16string key(const std::u16string& path);

private:
    std::map<std::u16string, Node> nodes_;
};

}  // namespace qz::control::test
