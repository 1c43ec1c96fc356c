#pragma once
// Listing a media folder: its pictures or videos (by extension), not
// recursive, without subfolders and links, in natural order.
#include "controlhost/config/media_kind.h"
#include "controlhost/platform/file_system.h"

#include <string>
#include <variant>
#include <vector>

namespace qz::control {

inline constexpr char kFolderMissingText[] = "文件夹不存在或无法读取，请重新选择。";
inline constexpr char kFolderUnreadableText[] = "无法读取此路径，请检查文件权限。";
inline constexpr char kFolderTooLargeText[] = "文件夹媒体文件超过 10000 个，请拆分文件夹。";
inline constexpr char kFolderEmptyText[] =
    "文件夹中没有支持的图片或视频。图片支持 PNG、JPG、BMP；视频支持 "
    "MP4、MOV、M4V、MKV（H.264/H.265）；不扫描子文件夹。";
inline constexpr char kFolderMixedText[] = "文件夹中同时有图片和视频，请分开放入不同文件夹。";

inline constexpr size_t kMaxFolderFiles = 10000;

// A file's size and last-write time as a listing saw them.
struct FileStamp {
    uint64_t size = 0;
    int64_t lastWrite = 0;
    bool operator==(const FileStamp&) const = default;
};

struct MediaFile {
    std::u16string path;  // folder + "/" + name, "/" only
    MediaKind kind = MediaKind::None;
    FileStamp stamp;
};

// The folder's media files sorted by compare_media_names, or the text of
// the failure.
std::variant<std::vector<MediaFile>, std::string> list_media_folder(FileSystem& files, const std::u16string& folder);

// The same from a listing of `folder` already made.
std::variant<std::vector<MediaFile>, std::string> media_files_of(const FileSystem::Listing& listing,
                                                                 const std::u16string& folder);

// `folder` + "/" + `name` with "\" turned into "/", without doubling a
// separator at the folder's end ("C:/" + "a.png" is "C:/a.png").
std::u16string join_media_path(const std::u16string& folder, const std::u16string& name);

// The final path component.
std::u16string file_name_of(const std::u16string& path);

}  // namespace qz::control
