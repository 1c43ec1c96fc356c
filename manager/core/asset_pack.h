#pragma once
// The embedded front end: one pack of Brotli-compressed files with an index
// (path, MIME type, decoded length, SHA-256), decoded and checked once at
// start. Layout (little-endian): "QZA1", u32 count, then per file u16 path
// length, path, u16 type length, type, u32 decoded length, 32 bytes
// SHA-256 of the decoded bytes, u32 compressed length, compressed bytes.
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace qz::manager {

struct Asset {
    std::string mime;
    std::string body;
};

class AssetStore {
public:
    // Decodes and checks every file; the text of the first failure.
    static std::variant<AssetStore, std::string> load(std::string_view pack);

    // The file at `path` ("/index.html"), or null.
    const Asset* find(std::string_view path) const;
    size_t size() const { return files_.size(); }
    const std::map<std::string, Asset, std::less<>>& files() const { return files_; }

private:
    std::map<std::string, Asset, std::less<>> files_;
};

}  // namespace qz::manager
