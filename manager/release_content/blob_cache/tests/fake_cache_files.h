#pragma once
// An in-memory folder tree behind the blob cache's file seam, with the
// Windows rules the cache depends on: share modes (an open file without
// delete sharing cannot be deleted or renamed), exclusive locks, hard links
// (two paths, one file) and reparse points on files and folders, which
// Wine cannot make. Thread-safe.
#include "manager/release_content/blob_cache/cache_files.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qz::content::test {

class FakeCacheFileSystem final : public CacheFileSystem, public std::enable_shared_from_this<FakeCacheFileSystem> {
public:
    struct Node;

    FakeCacheFileSystem();

    // Test set-up and inspection.
    void add_directory(const std::wstring& path, bool reparse = false);
    void add_file(const std::wstring& path, const std::string& content, bool reparse = false);
    // A second name for the file at `existing`: both show two links.
    void add_hard_link(const std::wstring& existing, const std::wstring& link);
    bool exists(const std::wstring& path) const;
    std::string content(const std::wstring& path) const;
    std::vector<std::wstring> names(const std::wstring& folder) const;
    size_t open_handles(const std::wstring& path) const;
    // The next `count` deletions fail.
    void fail_next_deletes(int count);
    // Runs as a handle closes, before the file counts as closed.
    void on_close(std::function<void(const std::wstring& path)> hook);

    // The seam.
    FsResult<std::wstring> current_directory() override;
    FsResult<PathFacts> path_facts(const std::wstring& path) override;
    FsStatus create_directory(const std::wstring& path) override;
    FsResult<std::unique_ptr<CacheFile>> open(const std::wstring& path, OpenMode mode) override;
    FsStatus delete_file(const std::wstring& path) override;
    FsStatus move_file(const std::wstring& from, const std::wstring& to) override;
    FsResult<std::vector<std::wstring>> list(const std::wstring& folder, size_t limit) override;

private:
    friend class FakeFile;
    static std::wstring parent_of(const std::wstring& path);
    bool parent_is_directory(const std::wstring& path) const;
    void closed(Node& node, uint64_t id, const std::wstring& path);

    mutable std::mutex mutex_;
    std::map<std::wstring, std::shared_ptr<Node>> nodes_;
    int failDeletes_ = 0;
    uint64_t nextHandle_ = 0;
    std::function<void(const std::wstring&)> onClose_;
};

}  // namespace qz::content::test
