/*
 * Splits a path into parent folder and last component by its text alone, without looking at the
 * disk.
 */
#include "native/files/pick_start.h"

#include <algorithm>

namespace qz {
namespace {

bool separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool drive_letter(const std::wstring& s) {
    return s.size() == 2 && s[1] == L':' && ((s[0] >= L'A' && s[0] <= L'Z') || (s[0] >= L'a' && s[0] <= L'z'));
}

}  // namespace

PickPathParts split_pick_path(const std::wstring& path) {
    PickPathParts parts;
    const auto last = std::find_if(path.rbegin(), path.rend(), separator);
    if (last == path.rend()) {
        parts.name = path;
        return parts;
    }
    // The distance to rend is the index plus one. In "C:/a.png" it is 3, so at is 2: the name is
    // "a.png" and the parent "C:", which gets its backslash below.
    const size_t at = size_t(path.rend() - last) - 1;  // the last separator
    parts.name = path.substr(at + 1);
    std::wstring parent = path.substr(0, at);
    while (!parent.empty() && separator(parent.back())) parent.pop_back();
    // A root keeps its separator: "C:" alone names the drive's current folder.
    if (parent.empty() || drive_letter(parent)) parent += L'\\';
    std::replace(parent.begin(), parent.end(), L'/', L'\\');
    parts.parent = std::move(parent);
    return parts;
}

}  // namespace qz
