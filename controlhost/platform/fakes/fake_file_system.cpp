/*
 * Keeps a whole file tree in one ordered map from normalised path to node, and each operation
 * turns its path into that form with key() first. Tests fill the map through the add functions and
 * then read back what the code under test wrote. Injected failures are checked inside the
 * operation they concern. Folders are nodes of their own: adding a file does not create its
 * parent, while listing and appending need that folder's node to be there.
 */
#include "controlhost/platform/fakes/fake_file_system.h"

namespace qz::control::test {

// "C:\v\" becomes "C:/v", while "C:/" keeps its slash because it is only three characters long.
// Case is left alone, so "a" and "A" are different files.
std::u16string FakeFileSystem::key(const std::u16string& path) {
    std::u16string k = path;
    for (auto& c : k)
        if (c == u'\\') c = u'/';
    while (k.size() > 3 && k.back() == u'/') k.pop_back();
    return k;
}

void FakeFileSystem::add_file(const std::u16string& path, std::string bytes, int64_t lastWrite) {
    nodes_[key(path)] = Node{Kind::File, std::move(bytes), lastWrite};
}

void FakeFileSystem::add_folder(const std::u16string& path) { nodes_[key(path)] = Node{Kind::Folder, {}, 0}; }

void FakeFileSystem::remove(const std::u16string& path) {
    // paths_below returns a set of its own, so erasing nodes does not disturb the loop.
    for (const auto& below : paths_below(path)) nodes_.erase(below);
    nodes_.erase(key(path));
}

std::optional<std::string> FakeFileSystem::file(const std::u16string& path) const {
    const auto it = nodes_.find(key(path));
    if (it == nodes_.end() || it->second.kind != Kind::File) return std::nullopt;
    return it->second.bytes;
}

std::set<std::u16string> FakeFileSystem::paths_below(const std::u16string& folder) const {
    const std::u16string prefix = key(folder) + u"/";
    std::set<std::u16string> out;
    for (const auto& [path, node] : nodes_)
        if (path.compare(0, prefix.size(), prefix) == 0) out.insert(path);
    return out;
}

FileSystem::Entry FakeFileSystem::stat(const std::u16string& path) {
    // The injected sets are searched by the key() form: a test must insert "C:/v/a.mp4", not the
    // backslash spelling.
    if (statErrors.count(key(path))) return Entry{Kind::Error};
    const auto it = nodes_.find(key(path));
    if (it == nodes_.end()) return Entry{Kind::Missing};
    return Entry{it->second.kind, it->second.bytes.size(), it->second.lastWrite};
}

bool FakeFileSystem::can_list(const std::u16string& folder) {
    const auto it = nodes_.find(key(folder));
    return it != nodes_.end() && it->second.kind == Kind::Folder && !unlistable.count(key(folder));
}

FileSystem::Contents FakeFileSystem::read_file(const std::u16string& path, size_t maxBytes) {
    const auto it = nodes_.find(key(path));
    if (it == nodes_.end() || it->second.kind != Kind::File || unreadable.count(key(path))) return {};
    return Contents{true, it->second.bytes.substr(0, maxBytes)};
}

bool FakeFileSystem::create_folders(const std::u16string& folder) {
    if (failCreateFolders) return false;
    const std::u16string k = key(folder);
    // Starts behind "C:/" and takes one level at a time: "C:/a/b" gives "C:/a", then the whole
    // path, where the search finds no further slash and the loop ends.
    for (size_t p = k.find(u'/', 3);; p = k.find(u'/', p + 1)) {
        const std::u16string part = p == std::u16string::npos ? k : k.substr(0, p);
        // A missing level appears here as a default node, a File without bytes, which passes the
        // check and is then made a folder.
        auto& node = nodes_[part];
        if (node.kind != Kind::Folder && !node.bytes.empty()) return false;  // a file in the way
        node.kind = Kind::Folder;
        if (p == std::u16string::npos) break;
    }
    return true;
}

FileSystem::WriteOutcome FakeFileSystem::write_new_file(const std::u16string& path, std::string_view bytes) {
    if (nodes_.count(key(path)) || writeFailure == WriteOutcome::NotCreated) return WriteOutcome::NotCreated;
    if (writeFailure == WriteOutcome::CreatedButFailed) {
        // Leaves half of the content behind, 5 of 10 bytes, so callers can be tested on cleaning
        // up a partial file.
        nodes_[key(path)] = Node{Kind::File, std::string(bytes.substr(0, bytes.size() / 2)), 1};
        return WriteOutcome::CreatedButFailed;
    }
    nodes_[key(path)] = Node{Kind::File, std::string(bytes), 1};
    return WriteOutcome::Written;
}

bool FakeFileSystem::replace_file(const std::u16string& source, const std::u16string& target) {
    const auto it = nodes_.find(key(source));
    if (failReplace || it == nodes_.end()) return false;
    // The node is taken out before it is put back, so a source equal to the target survives. An
    // existing target is overwritten.
    Node moved = std::move(it->second);
    nodes_.erase(it);
    nodes_[key(target)] = std::move(moved);
    return true;
}

void FakeFileSystem::delete_file(const std::u16string& path) { nodes_.erase(key(path)); }

FileSystem::Listing FakeFileSystem::list_folder(const std::u16string& folder) {
    ++listCalls;
    Listing out;
    const std::u16string k = key(folder);
    if (const auto failure = listFailures.find(k); failure != listFailures.end()) {
        out.result = failure->second;
        return out;
    }
    const auto it = nodes_.find(k);
    if (it == nodes_.end() || it->second.kind != Kind::Folder) return out;
    // The root already ends in a slash; a second one would match no child.
    const std::u16string prefix = k.back() == u'/' ? k : k + u"/";
    // Keys are sorted, so the children follow the prefix in one stretch and come out in path
    // order. upper_bound also steps over the root's own node, whose key equals the prefix.
    for (auto child = nodes_.upper_bound(prefix); child != nodes_.end(); ++child) {
        const std::u16string& path = child->first;
        if (path.compare(0, prefix.size(), prefix) != 0) break;
        if (path.find(u'/', prefix.size()) != std::u16string::npos) continue;  // deeper down
        FolderEntry entry;
        entry.name = path.substr(prefix.size());
        entry.folder = child->second.kind == Kind::Folder;
        entry.link = links.count(path) != 0;
        entry.size = child->second.bytes.size();
        entry.lastWrite = child->second.lastWrite;
        out.entries.push_back(std::move(entry));
    }
    out.result = Listing::Result::Listed;
    return out;
}

namespace {

class FakeAppendFile final : public FileSystem::AppendFile {
public:
    explicit FakeAppendFile(std::string& bytes) : bytes_(bytes) {}
    bool append(std::string_view bytes) override {
        bytes_.append(bytes);
        return true;
    }
    uint64_t size() override { return bytes_.size(); }

private:
    // The reference ends when the node is erased, so a handle must be dropped before replace_file,
    // delete_file or remove touches its path.
    std::string& bytes_;  // the node's content (nodes are stable in the map)
};

}  // namespace

std::unique_ptr<FileSystem::AppendFile> FakeFileSystem::open_append(const std::u16string& path) {
    const std::u16string k = key(path);
    const size_t slash = k.rfind(u'/');
    // For "C:/a.log" the last slash is at index 2, and three characters are kept because the
    // root's key is "C:/". "C:/v/a.log" gives "C:/v".
    const auto parent = nodes_.find(k.substr(0, slash == 2 ? 3 : slash));
    if (parent == nodes_.end() || parent->second.kind != Kind::Folder) return nullptr;
    // Creates an empty file when there is none; an existing folder of that name is refused below.
    auto& node = nodes_[k];
    if (node.kind != Kind::File) return nullptr;
    return std::make_unique<FakeAppendFile>(node.bytes);
}

}  // namespace qz::control::test
