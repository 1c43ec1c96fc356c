/*
 * Turns a folder listing into a sorted vector of media files, or into a message when the listing
 * failed or holds too many. Filtering and sorting work on a listing alone, so a caller that
 * already has one need not read the folder again. A folder with no media or with both kinds is no
 * error here: the vector comes back empty or mixed.
 */
#include "controlhost/media/media_folder.h"

#include "controlhost/media/natural_order.h"

#include <algorithm>
#include <numeric>

namespace qz::control {

std::u16string join_media_path(const std::u16string& folder, const std::u16string& name) {
    std::u16string path = folder;
    if (path.empty() || (path.back() != u'/' && path.back() != u'\\')) path += u'/';
    path += name;
    // Done after joining, so "C:\pics" and "a.png" give "C:/pics/a.png".
    std::replace(path.begin(), path.end(), u'\\', u'/');
    return path;
}

std::u16string file_name_of(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"/\\");
    // A path ending in a separator gives an empty name.
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::variant<std::vector<MediaFile>, std::string> list_media_folder(FileSystem& files, const std::u16string& folder) {
    return media_files_of(files.list_folder(folder), folder);
}

std::variant<std::vector<MediaFile>, std::string> media_files_of(const FileSystem::Listing& listing,
                                                                 const std::u16string& folder) {
    if (listing.result == FileSystem::Listing::Result::OpenFailed) return std::string(kFolderMissingText);
    if (listing.result == FileSystem::Listing::Result::ReadFailed) return std::string(kFolderUnreadableText);

    std::vector<MediaFile> kept;
    for (const auto& entry : listing.entries) {
        if (entry.folder || entry.link) continue;
        const MediaKind kind = media_kind(entry.name);
        if (kind == MediaKind::None) continue;
        // Checked before the push, so exactly kMaxFolderFiles pass and one more fails the whole
        // listing; skipped entries don't count.
        if (kept.size() == kMaxFolderFiles) return std::string(kFolderTooLargeText);
        kept.push_back(MediaFile{join_media_path(folder, entry.name), kind, FileStamp{entry.size, entry.lastWrite}});
    }

    // Each name lowered once, then the files sorted by their keys.
    std::vector<MediaNameKey> keys;
    keys.reserve(kept.size());
    for (const auto& f : kept) keys.push_back(media_name_key(f.path));
    std::vector<size_t> order(kept.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorting indices keeps keys[k] matched to kept[k]: files b, a give order 1, 0. Equal keys
    // stay in listing order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return media_key_less(keys[a], keys[b]); });
    std::vector<MediaFile> sorted;
    sorted.reserve(kept.size());
    for (const size_t k : order) sorted.push_back(std::move(kept[k]));
    return sorted;
}

}  // namespace qz::control
