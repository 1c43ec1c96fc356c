/*
 * Keeps a small Windows-like disk in memory as a map from full path to shared nodes. Opening a
 * path checks the wanted access against the handles already recorded on its node, records a new
 * one and returns a file object that shares the node and the file system. Reads, writes and locks
 * then work on the node under the file system's one mutex, and destroying the file object takes
 * its record off again. Because nodes are shared, a path can be replaced while an older handle
 * still works on the former content. Tests plant entries, failures and a close hook through
 * separate methods that skip the checks made for the cache.
 */
#include "manager/release_content/blob_cache/tests/fake_cache_files.h"

#include <algorithm>
#include <cstring>

namespace qz::content::test {

namespace {

// Bits for both access and sharing. No open mode shares kDelete, so any open handle blocks
// deleting and moving its file.
enum : unsigned { kRead = 1, kWrite = 2, kDelete = 4 };

struct Access {
    unsigned access;
    unsigned share;
};

// Two ReadBlob opens go together, since each shares reading. A NewPart excludes other writers. A
// LockFile shares reading and writing, so a second opener gets its handle and is refused only by
// lock_exclusive().
Access access_of(OpenMode mode) {
    switch (mode) {
        case OpenMode::Directory: return {kRead, kRead | kWrite};
        case OpenMode::ReadBlob: return {kRead, kRead};
        case OpenMode::LockFile: return {kRead | kWrite, kRead | kWrite};
        case OpenMode::NewPart: return {kWrite, kRead};
    }
    return {0, 0};
}

}  // namespace

struct FakeCacheFileSystem::Node {
    bool directory = false;
    bool reparse = false;
    // Number of names for this node, raised by add_hard_link and lowered by delete_file.
    uint32_t links = 1;
    std::string content;
    std::map<uint64_t, Access> opens;  // by handle id
    // Id of the handle that owns the lock; 0 means unlocked.
    uint64_t lockedBy = 0;
};

// One open handle. The position belongs to the handle and not to the node, and seek() sets it
// without the mutex, so callers sharing a file must keep a seek and the following read or write
// together.
class FakeFile final : public CacheFile {
public:
    FakeFile(std::shared_ptr<FakeCacheFileSystem> fs, std::shared_ptr<FakeCacheFileSystem::Node> node, uint64_t id,
             std::wstring path)
        : fs_(std::move(fs)), node_(std::move(node)), id_(id), path_(std::move(path)) {}
    // node_ and fs_ are still alive in the destructor's body, so the record can be removed even if
    // the path was replaced meanwhile.
    ~FakeFile() override { fs_->closed(*node_, id_, path_); }

    FsResult<FileFacts> facts() override {
        std::lock_guard<std::mutex> lock(fs_->mutex_);
        return FileFacts{node_->directory, node_->reparse, node_->links};
    }
    FsResult<uint64_t> size() override {
        std::lock_guard<std::mutex> lock(fs_->mutex_);
        return static_cast<uint64_t>(node_->content.size());
    }
    FsStatus seek(uint64_t offset) override {
        position_ = offset;
        return FsStatus::Ok;
    }
    FsResult<size_t> read(void* buffer, size_t length) override {
        std::lock_guard<std::mutex> lock(fs_->mutex_);
        // Checked before the subtraction below, which would wrap for a position past the end. With
        // 13 bytes, position 8 and length 8, n is 5.
        if (position_ >= node_->content.size()) return size_t{0};
        const size_t n = std::min<size_t>(length, node_->content.size() - position_);
        std::memcpy(buffer, node_->content.data() + position_, n);
        position_ += n;
        return n;
    }
    FsStatus write(const void* data, size_t length) override {
        std::lock_guard<std::mutex> lock(fs_->mutex_);
        // Grows the file when needed and fills a gap left by a seek with zero bytes; a write
        // inside the content does not shorten it.
        if (node_->content.size() < position_ + length) node_->content.resize(position_ + length);
        std::memcpy(node_->content.data() + position_, data, length);
        position_ += length;
        return FsStatus::Ok;
    }
    FsStatus flush() override { return FsStatus::Ok; }
    FsStatus lock_exclusive() override {
        std::lock_guard<std::mutex> lock(fs_->mutex_);
        // Refuses at once instead of waiting. Locking again through the same handle succeeds.
        if (node_->lockedBy != 0 && node_->lockedBy != id_) return FsStatus::LockHeld;
        node_->lockedBy = id_;
        return FsStatus::Ok;
    }
    // The path given to open(); a later move does not change it and links are not resolved.
    FsResult<std::wstring> final_path() override { return path_; }

private:
    std::shared_ptr<FakeCacheFileSystem> fs_;
    std::shared_ptr<FakeCacheFileSystem::Node> node_;
    uint64_t id_;
    std::wstring path_;
    uint64_t position_ = 0;
};

FakeCacheFileSystem::FakeCacheFileSystem() {
    auto root = std::make_shared<Node>();
    root->directory = true;
    nodes_[L"C:\\"] = root;
    add_directory(L"C:\\work");
}

// Cutting at index 2 keeps the backslash of a drive root: C:\work gives C:\, while C:\work\data
// gives C:\work. The root is its own parent, which is why the listings skip the folder itself.
std::wstring FakeCacheFileSystem::parent_of(const std::wstring& path) {
    const size_t cut = path.find_last_of(L'\\');
    if (cut == std::wstring::npos) return {};
    return cut == 2 ? path.substr(0, 3) : path.substr(0, cut);
}

// Takes no lock: callers already hold mutex_, which is not recursive. A reparse point does not
// count as a directory, so nothing is created below one.
bool FakeCacheFileSystem::parent_is_directory(const std::wstring& path) const {
    const auto it = nodes_.find(parent_of(path));
    return it != nodes_.end() && it->second->directory && !it->second->reparse;
}

// Replaces whatever the path named before and does not check the parent.
void FakeCacheFileSystem::add_directory(const std::wstring& path, bool reparse) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto node = std::make_shared<Node>();
    node->directory = true;
    node->reparse = reparse;
    nodes_[path] = node;
}

// Puts a new node under the path, so a test can change a file behind the cache's back. Sharing is
// not checked, and handles opened earlier keep the old content.
void FakeCacheFileSystem::add_file(const std::wstring& path, const std::string& content, bool reparse) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto node = std::make_shared<Node>();
    node->content = content;
    node->reparse = reparse;
    nodes_[path] = node;
}

// Both names lead to the same node, so each reports the raised link count. The existing path must
// be present, or at() throws.
void FakeCacheFileSystem::add_hard_link(const std::wstring& existing, const std::wstring& link) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto node = nodes_.at(existing);
    ++node->links;
    nodes_[link] = node;
}

bool FakeCacheFileSystem::exists(const std::wstring& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nodes_.count(path) != 0;
}

std::string FakeCacheFileSystem::content(const std::wstring& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? std::string() : it->second->content;
}

std::vector<std::wstring> FakeCacheFileSystem::names(const std::wstring& folder) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::wstring> out;
    for (const auto& [path, node] : nodes_) {
        if (path != folder && parent_of(path) == folder) out.push_back(path.substr(path.find_last_of(L'\\') + 1));
    }
    return out;
}

size_t FakeCacheFileSystem::open_handles(const std::wstring& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? 0 : it->second->opens.size();
}

void FakeCacheFileSystem::fail_next_deletes(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    failDeletes_ = count;
}

void FakeCacheFileSystem::on_close(std::function<void(const std::wstring&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onClose_ = std::move(hook);
}

void FakeCacheFileSystem::closed(Node& node, uint64_t id, const std::wstring& path) {
    std::function<void(const std::wstring&)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the mutex but called outside it, so the hook may block or use the file
        // system. The handle still counts as open during the call.
        hook = onClose_;
    }
    if (hook) hook(path);
    std::lock_guard<std::mutex> lock(mutex_);
    node.opens.erase(id);
    if (node.lockedBy == id) node.lockedBy = 0;
}

FsResult<std::wstring> FakeCacheFileSystem::current_directory() { return std::wstring(L"C:\\work"); }

FsResult<PathFacts> FakeCacheFileSystem::path_facts(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return FsStatus::NotFound;
    return PathFacts{it->second->directory, it->second->reparse};
}

FsStatus FakeCacheFileSystem::create_directory(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (nodes_.count(path)) return FsStatus::Exists;
    if (!parent_is_directory(path)) return FsStatus::NotFound;
    auto node = std::make_shared<Node>();
    node->directory = true;
    nodes_[path] = node;
    return FsStatus::Ok;
}

FsResult<std::unique_ptr<CacheFile>> FakeCacheFileSystem::open(const std::wstring& path, OpenMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Access wanted = access_of(mode);
    auto it = nodes_.find(path);
    // A part is created exclusively, whereas a lock file is opened if present and created if not.
    if (mode == OpenMode::NewPart && it != nodes_.end()) return FsStatus::Exists;
    if (it == nodes_.end()) {
        if (mode != OpenMode::NewPart && mode != OpenMode::LockFile) return FsStatus::NotFound;
        if (!parent_is_directory(path)) return FsStatus::NotFound;
        it = nodes_.emplace(path, std::make_shared<Node>()).first;
    }
    Node& node = *it->second;
    // The reverse is let through: a Directory open of a plain file succeeds, and facts() shows
    // what it is. Reparse points are opened as themselves, not followed.
    if (node.directory && mode != OpenMode::Directory) return FsStatus::Failed;
    // Both directions must fit. A ReadBlob open of a part being written passes the first test,
    // since the part shares reading, but fails the second, since the reader does not share
    // writing.
    for (const auto& [id, held] : node.opens) {
        if ((wanted.access & ~held.share) != 0 || (held.access & ~wanted.share) != 0) return FsStatus::Sharing;
    }
    const uint64_t id = ++nextHandle_;
    node.opens[id] = wanted;
    // shared_from_this() requires the file system to be owned by a shared_ptr; the file then keeps
    // it alive.
    return std::unique_ptr<CacheFile>(new FakeFile(shared_from_this(), it->second, id, path));
}

FsStatus FakeCacheFileSystem::delete_file(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return FsStatus::NotFound;
    // A planned failure is used up only by a path that exists, and it comes before the directory
    // and sharing checks.
    if (failDeletes_ > 0) {
        --failDeletes_;
        return FsStatus::Failed;
    }
    if (it->second->directory) return FsStatus::Failed;
    for (const auto& [id, held] : it->second->opens) {
        if ((held.share & kDelete) == 0) return FsStatus::Sharing;
    }
    // Removes one name only; other hard links keep the node and its content.
    --it->second->links;
    nodes_.erase(it);
    return FsStatus::Ok;
}

FsStatus FakeCacheFileSystem::move_file(const std::wstring& from, const std::wstring& to) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = nodes_.find(from);
    if (it == nodes_.end()) return FsStatus::NotFound;
    // An existing target is not replaced, and this is checked before sharing.
    if (nodes_.count(to)) return FsStatus::Exists;
    for (const auto& [id, held] : it->second->opens) {
        if ((held.share & kDelete) == 0) return FsStatus::Sharing;
    }
    auto node = it->second;
    nodes_.erase(it);
    nodes_[to] = node;
    return FsStatus::Ok;
}

FsResult<std::vector<std::wstring>> FakeCacheFileSystem::list(const std::wstring& folder, size_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto dir = nodes_.find(folder);
    if (dir == nodes_.end() || !dir->second->directory) return FsStatus::NotFound;
    std::vector<std::wstring> out;
    for (const auto& [path, node] : nodes_) {
        // Stops at the limit without saying so: a result of exactly that size may mean there are
        // more entries.
        if (out.size() >= limit) break;
        if (path != folder && parent_of(path) == folder) out.push_back(path.substr(path.find_last_of(L'\\') + 1));
    }
    return out;
}

}  // namespace qz::content::test
