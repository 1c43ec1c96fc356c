/*
 * Table-driven checks of the two colour decisions that need no imaging component: which colour
 * context is chosen, and in which form pixels enter the colour transform. The first feeds lists of
 * contexts through a ColourWalk as a decoder loop would, stopping when visit() returns false; the
 * second calls colour_transform_input directly. Each row carries a label that is printed when its
 * expectation fails.
 */
#include "native/picture/colour_input.h"
#include "native/picture/colour_walk.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

// `exif` matters only for the EXIF kind; profile and uninitialised entries put 0 there.
struct Ctx {
    ColourContextKind kind;
    uint32_t exif;
};

// Returns the chosen index and how many contexts were looked at.
std::pair<int32_t, size_t> walk(const std::vector<Ctx>& list) {
    ColourWalk w;
    size_t seen = 0;
    for (uint32_t i = 0; i < list.size(); ++i) {
        // Counted before the visit, so the context that ends the walk is included: a profile in
        // first place gives 1, however many follow.
        ++seen;
        if (!w.visit(i, list[i].kind, list[i].exif)) break;
    }
    return {w.chosen(), seen};
}

TEST(ColourWalk, Table) {
    using K = ColourContextKind;
    // `seen` is checked beside `chosen` because the index alone would not show whether the walk
    // went on after a profile.
    struct Case {
        const char* what;
        std::vector<Ctx> list;
        int32_t chosen;
        size_t seen;
    } cases[] = {
        {"none", {}, -1, 0},
        {"an ICC profile", {{K::Profile, 0}}, 0, 1},
        {"Adobe RGB EXIF space", {{K::ExifColourSpace, 2}}, 0, 1},
        {"sRGB EXIF space", {{K::ExifColourSpace, 1}}, 0, 1},
        {"uncalibrated EXIF space is not taken", {{K::ExifColourSpace, 0xFFFF}}, -1, 1},
        {"the profile wins over an earlier EXIF space", {{K::ExifColourSpace, 2}, {K::Profile, 0}}, 1, 2},
        {"the profile ends the walk", {{K::Profile, 0}, {K::ExifColourSpace, 2}, {K::Profile, 0}}, 0, 1},
        {"a later EXIF space replaces an earlier", {{K::ExifColourSpace, 1}, {K::ExifColourSpace, 2}}, 1, 2},
        {"uninitialised contexts are skipped", {{K::Uninitialized, 0}, {K::ExifColourSpace, 2}}, 1, 2},
    };
    for (const Case& c : cases) {
        const auto [chosen, seen] = walk(c.list);
        EXPECT_EQ(chosen, c.chosen) << c.what;
        EXPECT_EQ(seen, c.seen) << c.what;
    }
}

// What the decoders hand out, by their format's numeric form, bits per
// pixel and channels: palettes and 16-bit channels go to 32-bit BGRA.
TEST(ColourInput, PalettesAndDeepChannelsAreConvertedFirst) {
    using N = PixelNumeric;
    // The rows separate the two conditions: an 8-bit palette is converted although 8 is not above
    // 8 * 1, and 128-bit float stays as decoded although 128 is above 8 * 4, since the depth test
    // covers unsigned integers only.
    struct Case {
        const char* format;
        N numeric;
        uint32_t bits, channels;
        ColourInput want;
    } cases[] = {
        {"1bppIndexed", N::Indexed, 1, 1, ColourInput::Bgra32},
        {"8bppIndexed", N::Indexed, 8, 1, ColourInput::Bgra32},
        {"16bppGray", N::UnsignedInteger, 16, 1, ColourInput::Bgra32},
        {"48bppRGB", N::UnsignedInteger, 48, 3, ColourInput::Bgra32},
        {"64bppRGBA", N::UnsignedInteger, 64, 4, ColourInput::Bgra32},
        {"8bppGray", N::UnsignedInteger, 8, 1, ColourInput::AsDecoded},
        {"24bppBGR", N::UnsignedInteger, 24, 3, ColourInput::AsDecoded},
        {"32bppBGRA", N::UnsignedInteger, 32, 4, ColourInput::AsDecoded},
        {"32bppCMYK", N::UnsignedInteger, 32, 4, ColourInput::AsDecoded},
        {"128bppRGBAFloat", N::Float, 128, 4, ColourInput::AsDecoded},
        {"unknown", N::Unspecified, 0, 0, ColourInput::AsDecoded},
    };
    for (const Case& c : cases) EXPECT_EQ(colour_transform_input(c.numeric, c.bits, c.channels), c.want) << c.format;
}

}  // namespace
}  // namespace qz
