#include "controlhost/config/media_path.h"

#include "controlhost/config/file_url.h"
#include "controlhost/config/media_kind.h"
#include "channel/settings/display_name.h"

namespace qz::control {

namespace {

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

std::u16string normalize_media_path(std::u16string_view text) {
    // Every White_Space code point is in the BMP, so units are enough.
    while (!text.empty() && qz::is_display_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && qz::is_display_space(text.back())) text.remove_suffix(1);
    // The size test keeps a lone quote from serving as both ends of a pair.
    if (text.size() > 1 && text.front() == u'"' && text.back() == u'"') text = text.substr(1, text.size() - 2);
    std::u16string out(text);
    if (has_file_scheme(out)) {
        // A URL that cannot be converted stays as typed, and validation refuses it later.
        // Conversion yields "\" separators, so the replacement loop has to follow it.
        if (auto path = file_url_to_path(out)) out = std::move(*path);
    }
    for (auto& c : out)
        if (c == u'\\') c = u'/';
    return out;
}

std::optional<std::string> validate_media_path(const std::u16string& path, FileSystem& files,
                                               const ReadableTest& readable) {
    if (path.empty()) return kEmptyPathText;
    if (path.find_first_of(std::u16string_view(u"\n\r\"\0", 4)) != std::u16string::npos) return kSeveralPathsText;
    if (path.size() < 3 || !is_ascii_letter(path[0]) || path[1] != u':' || path[2] != u'/' ||
        path.find(u':', 3) != std::u16string::npos)
        return kNotLocalPathText;
    const FileSystem::Entry entry = files.stat(path);
    switch (entry.kind) {
        case FileSystem::Kind::Missing: return kPathMissingText;
        case FileSystem::Kind::Error: return kPathUnreadableText;
        case FileSystem::Kind::Folder:
            if (!files.can_list(path)) return kPathUnreadableText;
            return std::nullopt;
        case FileSystem::Kind::Other: return kUnsupportedFileText;
        case FileSystem::Kind::File: break;
    }
    if (media_kind(path) == MediaKind::None) return kUnsupportedFileText;
    if (!readable(path)) return kFileBusyText;
    return std::nullopt;
}

}  // namespace qz::control
