#pragma once
// The path FFmpeg opens: the caller's UTF-16 path as UTF-8, with an
// unpaired surrogate refused rather than replaced. Pure: both trees.
#include <optional>
#include <string>
#include <string_view>

namespace qz {

std::optional<std::string> utf8_from_utf16(std::u16string_view text);

}  // namespace qz
