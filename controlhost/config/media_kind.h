#pragma once
// What a path names by its extension, without regard to ASCII case.
#include <string_view>

namespace qz::control {

enum class MediaKind { None = 0, Picture = 1, Video = 2 };

// From the text after the last "." of the final component ("/" or "\"
// separated): png, jpg, jpeg, bmp are pictures; mp4, mov, m4v, mkv videos.
// "..", a name without ".", or one whose only "." comes first is none.
MediaKind media_kind(std::u16string_view path);

}  // namespace qz::control
