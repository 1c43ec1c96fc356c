/*
 * Builds and takes apart the cache's Windows paths purely as text, without asking the file system.
 * A path counts as absolute when a root can be measured at its start, and the splitter cuts the
 * remainder after that same root into components.
 */
#include "manager/release_content/blob_cache/cache_paths.h"

namespace qz::content {

namespace {

bool separator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool drive_root(std::wstring_view p) { return p.size() >= 3 && drive_letter(p[0]) && p[1] == L':' && separator(p[2]); }

// Length of "\\server\share\" at the start of `p`, or 0.
size_t share_root(std::wstring_view p) {
    size_t i = 0, parts = 0;
    while (i < p.size() && parts < 2) {
        const size_t start = i;
        while (i < p.size() && !separator(p[i])) ++i;
        // An empty server or share name means no root, as in "\\server\\x".
        if (i == start) return 0;
        ++parts;
        // The separator after the share belongs to the root but may be absent: "server\share\x"
        // gives 13, "server\share" gives 12.
        if (i < p.size()) ++i;
    }
    return parts == 2 ? i : 0;
}

// Length of the root at the start of `p`, or 0 for a relative path.
size_t root_length(std::wstring_view p) {
    constexpr std::wstring_view kVerbatim = L"\\\\?\\";
    // Tested before the plain share form, which would otherwise take "\\?\C:\" for server "?" and
    // share "C:".
    if (p.substr(0, kVerbatim.size()) == kVerbatim) {
        const std::wstring_view rest = p.substr(kVerbatim.size());
        if (drive_root(rest)) return kVerbatim.size() + 3;
        constexpr std::wstring_view kUnc = L"UNC\\";
        if (rest.substr(0, kUnc.size()) == kUnc) {
            const size_t share = share_root(rest.substr(kUnc.size()));
            return share ? kVerbatim.size() + kUnc.size() + share : 0;
        }
        return 0;
    }
    if (p.size() >= 2 && separator(p[0]) && separator(p[1])) {
        const size_t share = share_root(p.substr(2));
        return share ? 2 + share : 0;
    }
    // "C:x" and "\x" yield 0, because both still depend on a current drive or directory.
    return drive_root(p) ? 3 : 0;
}

}  // namespace

namespace {

std::wstring keyed_path(const std::wstring& folder, std::string_view key, std::wstring_view extension) {
    // Widens char by char, which is right only for ASCII such as hexadecimal keys.
    std::wstring name(key.begin(), key.end());
    name += extension;
    return join_path(folder, name);
}

}  // namespace

bool is_cache_file_name(std::wstring_view name) {
    // 64 digits, the dot and four letters make 69; checking the size first keeps name[64] in
    // range.
    if (name.size() != 69 || name[64] != L'.') return false;
    for (size_t i = 0; i < 64; ++i) {
        const wchar_t c = name[i];
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    }
    const std::wstring_view ext = name.substr(65);
    return ext == L"blob" || ext == L"part";
}

std::wstring_view last_component(std::wstring_view path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

std::wstring join_path(const std::wstring& folder, std::wstring_view name) {
    std::wstring path = folder;
    // A root such as "C:\" already ends in a separator and must not get a second.
    if (!path.empty() && !separator(path.back())) path += L'\\';
    path += name;
    return path;
}

std::wstring blob_path(const std::wstring& folder, std::string_view key) { return keyed_path(folder, key, L".blob"); }
std::wstring part_path(const std::wstring& folder, std::string_view key) { return keyed_path(folder, key, L".part"); }

bool is_absolute_path(std::wstring_view path) { return root_length(path) != 0; }

std::optional<SplitPath> split_absolute_path(std::wstring_view path) {
    const size_t root = root_length(path);
    if (root == 0) return std::nullopt;
    SplitPath split;
    split.root = std::wstring(path.substr(0, root));
    for (wchar_t& c : split.root) {
        if (c == L'/') c = L'\\';
    }
    size_t i = root;
    while (i < path.size()) {
        size_t end = i;
        while (end < path.size() && !separator(path[end])) ++end;
        const std::wstring_view part = path.substr(i, end - i);
        // ".." is flagged, not resolved: "C:\a\..\b" gives components a and b with parentStep set,
        // so callers must check the flag before using them.
        if (part == L"..")
            split.parentStep = true;
        else if (!part.empty() && part != L".")
            split.components.emplace_back(part);
        i = end + 1;
    }
    return split;
}

}  // namespace qz::content
