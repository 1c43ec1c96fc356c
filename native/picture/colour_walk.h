#pragma once
// Which of a picture's colour contexts its pixels are converted from, in
// the order the decoder lists them: an ICC profile is taken and ends the
// walk; an EXIF colour space of 1 (sRGB) or 2 (Adobe RGB) is taken and the
// walk goes on, so a later profile or EXIF space replaces it. Pure: both
// trees.
#include <cstdint>

namespace qz {

enum class ColourContextKind : uint32_t { Uninitialized = 0, Profile = 1, ExifColourSpace = 2 };

class ColourWalk {
public:
    // Context `index` seen; false when the walk ends here.
    bool visit(uint32_t index, ColourContextKind kind, uint32_t exif_colour_space = 0) noexcept {
        if (kind == ColourContextKind::Profile) {
            chosen_ = static_cast<int32_t>(index);
            return false;
        }
        if (kind == ColourContextKind::ExifColourSpace && (exif_colour_space == 1 || exif_colour_space == 2))
            chosen_ = static_cast<int32_t>(index);
        return true;
    }
    // The chosen context's index, or -1 for none.
    int32_t chosen() const noexcept { return chosen_; }

private:
    int32_t chosen_ = -1;
};

// More contexts than this are refused ("图片色彩配置数量异常。").
inline constexpr uint32_t kMaxColourContexts = 32;

}  // namespace qz
