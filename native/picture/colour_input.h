#pragma once
// The pixel form a picture enters the colour transform in. The imaging
// component's transform takes the decoder's own form for 8-bit colours, but
// not a palette or more than 8 bits per channel (a palette or 16-bit PNG):
// those are converted to 32-bit BGRA first. Pure: both trees.
#include <cstdint>

namespace qz {

// WICPixelFormatNumericRepresentation's values.
enum class PixelNumeric : uint32_t {
    Unspecified = 0,
    Indexed = 1,
    UnsignedInteger = 2,
    SignedInteger = 3,
    Fixed = 4,
    Float = 5
};

enum class ColourInput { AsDecoded, Bgra32 };

constexpr ColourInput colour_transform_input(PixelNumeric numeric, uint32_t bits_per_pixel,
                                             uint32_t channels) noexcept {
    if (numeric == PixelNumeric::Indexed) return ColourInput::Bgra32;
    if (numeric == PixelNumeric::UnsignedInteger && channels > 0 && bits_per_pixel > 8 * channels)
        return ColourInput::Bgra32;
    return ColourInput::AsDecoded;
}

}  // namespace qz
