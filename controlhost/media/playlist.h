#pragma once
// The files a worker plays and, for a folder, how it follows the folder:
// the playable files in play order, their stability records, the files
// skipped after a failure and the notice shown about the folder. Runs on
// the worker's thread only.
#include "controlhost/config/media_path.h"
#include "controlhost/media/media_folder.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace qz::control {

inline constexpr char kFolderIgnoredPrefix[] = "忽略 ";
inline constexpr char kFolderIgnoredSuffix[] = " 个不同类型文件，请勿混放图片和视频。";
inline constexpr char kFolderUnstableSuffix[] = " 个文件尚未稳定可读，等待后续检查。";
inline constexpr char kSkippedPrefix[] = "已跳过不可读取的素材：";

inline constexpr int64_t kRescanPeriodNs = 2'000'000'000;

struct Playlist {
    std::vector<MediaFile> files;  // playable, in play order
    MediaKind kind = MediaKind::None;
    std::unordered_map<std::u16string, FileStamp> stability;  // as the latest scan saw them
    std::unordered_set<std::u16string> skipped;
    std::string folderNotice;
    int64_t nextRescan = 0;  // monotonic ns
    // The listing of the last rescan that found every media file playable
    // and none of the other kind: the same listing again changes nothing.
    std::vector<FileSystem::FolderEntry> settledListing;

    // A playlist of one file.
    static Playlist single(MediaFile file);

    // A folder's files for a starting worker, or why it cannot start (the
    // listing's text, no media, pictures mixed with videos).
    static std::variant<Playlist, std::string> of_folder(FileSystem& files, const std::u16string& folder);

    // The rescan of a playing folder, at most once per kRescanPeriodNs: a
    // file becomes playable once two scans saw the same size and time and it
    // can be read; a file of the other kind is ignored; a folder that is
    // gone empties the list. Only files that are new or changed since they
    // were last playable are tested for readability, and a folder whose
    // listing did not change since it was settled costs only that listing.
    void refresh(FileSystem& fs, const std::u16string& folder, const ReadableTest& readable, int64_t now);

    // Leaves a file that failed out until the folder changes.
    void skip(const std::u16string& path);

    // The playable file after `last` in play order (the first after the end,
    // or when there is no last), leaving skipped files out; nullopt when
    // none is left. A `last` that was skipped or removed keeps its place.
    std::optional<MediaFile> next_after(const std::optional<std::u16string>& last) const;
};

}  // namespace qz::control
