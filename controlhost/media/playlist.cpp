/*
 * Keeps the list a worker plays from and follows a folder as it changes. of_folder builds the
 * first list, refresh replaces it from later listings, and next_after picks from it by path, so a
 * position survives the replacement. skip only marks a failed file, and refresh lifts the marks
 * when the folder changes. The stability records link one scan to the next and must be carried
 * over even for files not yet playable.
 */
#include "controlhost/media/playlist.h"

#include "controlhost/json/utf_text.h"
#include "controlhost/media/natural_order.h"

#include <algorithm>

namespace qz::control {

Playlist Playlist::single(MediaFile file) {
    Playlist p;
    p.kind = file.kind;
    p.files.push_back(std::move(file));
    return p;
}

std::variant<Playlist, std::string> Playlist::of_folder(FileSystem& fs, const std::u16string& folder) {
    auto listed = list_media_folder(fs, folder);
    if (auto* text = std::get_if<std::string>(&listed)) return std::move(*text);
    auto& found = std::get<std::vector<MediaFile>>(listed);
    if (found.empty()) return std::string(kFolderEmptyText);
    Playlist p;
    // The first file sets the kind, which refresh later keeps to.
    p.kind = found.front().kind;
    for (const auto& f : found)
        if (f.kind != p.kind) return std::string(kFolderMixedText);
    p.files = std::move(found);
    return p;
}

void Playlist::refresh(FileSystem& fs, const std::u16string& folder, const ReadableTest& readable, int64_t now) {
    if (now < nextRescan) return;
    // Moved on before listing, so a failing folder is also retried only once per period.
    nextRescan = now + kRescanPeriodNs;

    FileSystem::Listing listing = fs.list_folder(folder);
    if (listing.result == FileSystem::Listing::Result::Listed && !settledListing.empty() &&
        listing.entries == settledListing) {
        folderNotice.clear();  // as the full pass would leave it
        return;
    }
    // Any other listing needs full passes until one settles again.
    settledListing.clear();
    auto listed = media_files_of(listing, folder);
    if (auto* text = std::get_if<std::string>(&listed)) {
        // A listing that gives no files while the folder still exists leaves the current list
        // playing; only a missing folder empties it.
        if (fs.stat(folder).kind != FileSystem::Kind::Folder) {
            files.clear();
            stability.clear();
        }
        folderNotice = std::move(*text);
        return;
    }

    std::unordered_set<std::u16string> playableBefore;
    playableBefore.reserve(files.size());
    for (const auto& f : files) playableBefore.insert(f.path);

    std::vector<MediaFile> playable;
    std::unordered_map<std::u16string, FileStamp> seen;
    seen.reserve(stability.size() + 16);
    size_t ignored = 0, unstable = 0;
    for (auto& f : std::get<std::vector<MediaFile>>(listed)) {
        if (f.kind != kind) {
            ++ignored;
            continue;
        }
        const auto before = stability.find(f.path);
        // A file copied in, seen at 10 MB and then 12 MB, is unstable in both scans and becomes
        // playable once a third sees 12 MB again and it can be read.
        const bool steady = before != stability.end() && before->second == f.stamp;
        // Unchanged and playable before: no need to open it again.
        if (steady && (playableBefore.count(f.path) || readable(f.path)))
            playable.push_back(f);
        else
            ++unstable;
        seen.emplace(f.path, f.stamp);
    }

    if (ignored)
        folderNotice = kFolderIgnoredPrefix + std::to_string(ignored) + kFolderIgnoredSuffix;
    else if (unstable)
        folderNotice = std::to_string(unstable) + kFolderUnstableSuffix;
    else
        folderNotice.clear();

    const bool listChanged = playable.size() != files.size() ||
                             !std::equal(playable.begin(), playable.end(), files.begin(),
                                         [](const MediaFile& a, const MediaFile& b) { return a.path == b.path; });
    // Compares with the old records, so it must precede the moves below.
    if (listChanged || seen != stability) skipped.clear();  // after a change every file gets another chance
    files = std::move(playable);
    stability = std::move(seen);
    // A pending file keeps the folder unsettled: its next listing may be identical, yet that pass
    // is what makes it playable.
    if (ignored == 0 && unstable == 0) settledListing = std::move(listing.entries);
}

void Playlist::skip(const std::u16string& path) {
    skipped.insert(path);
    // Shown until a later rescan replaces or clears it; the skip itself can last longer.
    folderNotice = kSkippedPrefix + to_utf8(file_name_of(path));
}

std::optional<MediaFile> Playlist::next_after(const std::optional<std::u16string>& last) const {
    const auto playable = [this](const MediaFile& f) { return !skipped.count(f.path); };
    auto from = files.begin();
    if (last) {
        const auto at = std::find_if(files.begin(), files.end(), [&](const MediaFile& f) { return f.path == *last; });
        if (at != files.end()) {
            from = at + 1;
        } else {
            // Gone from the list: its place in the natural order.
            const MediaNameKey key = media_name_key(*last);
            // With 1, 2 and 10 listed and 3 removed, the search continues at 10.
            from = std::find_if(files.begin(), files.end(),
                                [&](const MediaFile& f) { return media_key_less(key, media_name_key(f.path)); });
        }
    }
    auto next = std::find_if(from, files.end(), playable);
    // The wrap covers the whole list including last, so a sole remaining file is returned again.
    if (next == files.end()) next = std::find_if(files.begin(), files.end(), playable);
    if (next == files.end()) return std::nullopt;
    return *next;
}

}  // namespace qz::control
