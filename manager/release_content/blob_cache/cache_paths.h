#pragma once
// Names and paths of the blob cache's folder: cache file names, the lock
// file, and the split of a folder path into its root and components.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::content {

inline constexpr std::wstring_view kCacheLockName = L".release-content.lock";

// 64 characters 0-9 a-f, ".", then "blob" or "part".
bool is_cache_file_name(std::wstring_view name);

// The path's last component.
std::wstring_view last_component(std::wstring_view path);

// folder + "\" + name.
std::wstring join_path(const std::wstring& folder, std::wstring_view name);

// "<key>.blob" or "<key>.part" in `folder`.
std::wstring blob_path(const std::wstring& folder, std::string_view key);
std::wstring part_path(const std::wstring& folder, std::string_view key);

struct SplitPath {
    std::wstring root;                     // "C:\", "\\?\C:\", "\\server\share\" ...
    std::vector<std::wstring> components;  // without "." and empty ones
    bool parentStep = false;               // a ".." component was seen
};

// An absolute path split at "\" and "/"; nullopt when it is relative.
std::optional<SplitPath> split_absolute_path(std::wstring_view path);

bool is_absolute_path(std::wstring_view path);

}  // namespace qz::content
