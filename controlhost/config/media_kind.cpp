/*
 * Classifies a path purely by its text, without touching the disk, so a folder named "sub.png"
 * also counts as a picture. Callers must find out first whether the path is a file.
 */
#include "controlhost/config/media_kind.h"

#include <array>
#include <string>

namespace qz::control {

namespace {

std::u16string ascii_lower(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

}  // namespace

MediaKind media_kind(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"/\\");
    const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    if (name == u"..") return MediaKind::None;
    const size_t dot = name.rfind(u'.');
    // A dot at index 0 is part of the name, so ".png" is none, while "..png" has its last dot at
    // index 1 and is a picture.
    if (dot == std::u16string_view::npos || dot == 0) return MediaKind::None;
    // For "a." the extension is empty and matches neither list.
    const std::u16string ext = ascii_lower(name.substr(dot + 1));
    static constexpr std::array<std::u16string_view, 4> pictures = {u"png", u"jpg", u"jpeg", u"bmp"};
    static constexpr std::array<std::u16string_view, 4> videos = {u"mp4", u"mov", u"m4v", u"mkv"};
    for (const auto p : pictures)
        if (ext == p) return MediaKind::Picture;
    for (const auto v : videos)
        if (ext == v) return MediaKind::Video;
    return MediaKind::None;
}

}  // namespace qz::control
