#pragma once
// Paths that users paste, drop or pick: the normal form the control host
// stores, and the checks a path passes before it is used.
#include "controlhost/platform/file_system.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qz::control {

inline constexpr char kEmptyPathText[] = "请粘贴、拖入或浏览选择一个图片、视频或文件夹。";
inline constexpr char kSeveralPathsText[] = "一次只能输入一个文件或文件夹路径。";
inline constexpr char kNotLocalPathText[] = "请选择本机磁盘中的完整路径，不支持网址、网络路径或命令。";
inline constexpr char kPathMissingText[] = "路径不存在，请检查地址或重新选择。";
inline constexpr char kPathUnreadableText[] = "无法读取此路径，请检查文件权限。";
inline constexpr char kUnsupportedFileText[] =
    "不支持此文件类型。请选择 PNG、JPG、BMP 图片，或采用 H.264/H.265 编码的 MP4、MOV、M4V、MKV "
    "视频；不会执行程序或脚本。";
inline constexpr char kFileBusyText[] = "文件仍在写入或无法读取，请稍后重试。";

// White space trimmed, one pair of enclosing double quotes removed, a
// "file:" URL converted to its Windows path, every "\" turned into "/".
std::u16string normalize_media_path(std::u16string_view text);

// Whether a file can be opened for reading now (the native readability test).
using ReadableTest = std::function<bool(const std::u16string& path)>;

// The checks in order; nullopt when the (normalised) path passes, else the
// user text of the first failure.
std::optional<std::string> validate_media_path(const std::u16string& path, FileSystem& files,
                                               const ReadableTest& readable);

}  // namespace qz::control
