/*
 * Checks the pure rules behind the settings: default camera names, which custom names are
 * accepted, which UTF-16 units count as white space, and how stored counts and masks are cut to
 * the valid range. Inputs are passed as arguments, with nullopt for a value that is not stored, so
 * no registry is involved.
 */
#include "channel/settings/display_name.h"
#include "channel/settings/settings_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

TEST(DisplayName, DefaultNames) {
    // The suffix is index + 1 and index 0 has none, so index 3 gives "QZ RIVU 4".
    EXPECT_EQ(default_display_name(0), u"QZ RIVU");
    EXPECT_EQ(default_display_name(1), u"QZ RIVU 2");
    EXPECT_EQ(default_display_name(3), u"QZ RIVU 4");
    EXPECT_EQ(default_display_name(9), u"QZ RIVU 10");
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(validate_display_name(default_display_name(i))) << i;
}

// Length is counted in UTF-16 units: 62 units plus a surrogate pair make 64 and pass, 63 plus a
// pair make 65 and fail. Literals are split after an escape where hex digits follow, since
// "\x0085Cam" would take the C and the a into the escape.
TEST(DisplayName, Rule) {
    const std::u16string n64(64, u'x');
    struct Case {
        std::u16string name;
        bool valid;
    } cases[] = {
        {n64, true},
        {n64 + u"x", false},
        {u"", false},
        {u"A", true},
        {u"Cam one", true},
        {u" Cam", false},
        {u"Cam ", false},
        {u"Cam\tone", false},
        {u"\tCam", false},
        {u"Cam\x001F", false},
        {u"Cam\x007F"
         u"x",
         false},
        {u"Cam\x0085"
         u"x",
         true},  // C1 control inside: allowed
        {u"\x0085"
         u"Cam",
         false},  // ... but it is white space at the edge
        {u"Cam\x00A0"
         u"x",
         true},
        {u"\x00A0"
         u"Cam",
         false},
        {u"Cam\x3000", false},
        {u"\x2009"
         u"Cam",
         false},
        {u"\x200B"
         u"Cam",
         true},  // zero-width space is no white space
        {u"\xFEFF"
         u"Cam",
         true},
        {u"Cam\x202A"
         u"x",
         false},
        {u"Cam\x202E"
         u"x",
         false},
        {u"Cam\x2066"
         u"x",
         false},
        {u"Cam\x2069"
         u"x",
         false},
        {u"Cam\x2029"
         u"x",
         true},  // paragraph separator inside: allowed
        {u"摄像头", true},
        {u"Cam \xD83D\xDE00", true},  // surrogate pair at the end
        {u"\xD83D\xDE00"
         u"Cam",
         true},
        {u"Cam\xD83D", false},  // ends in a high surrogate
        {u"Cam\xD83D"
         u"x",
         false},  // high surrogate without its low half
        {u"Cam\xDE00"
         u"x",
         false},  // lone low surrogate
        {u"Cam\xDE00\xD83D"
         u"x",
         false},
        {std::u16string(62, u'x') + u"\xD83D\xDE00", true},
        {std::u16string(63, u'x') + u"\xD83D\xDE00", false},
    };
    for (const auto& c : cases) {
        std::string units;
        // Printed as numbers, because control characters and lone surrogates would not show up in
        // the failure text.
        for (char16_t u : c.name) units += std::to_string(unsigned(u)) + " ";
        EXPECT_EQ(validate_display_name(c.name), c.valid) << units;
    }
}

TEST(DisplayName, WhiteSpaceSetIsFixed) {
    std::vector<unsigned> found;
    // The counter is wider than char16_t, which would wrap at 0xFFFF and never end the loop.
    // Comparing the full list catches extra units as well as missing ones.
    for (unsigned u = 0; u <= 0xFFFF; ++u)
        if (is_display_space(char16_t(u))) found.push_back(u);
    const std::vector<unsigned> want = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                        0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                        0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    EXPECT_EQ(found, want);
}

TEST(SettingsValues, CountsMasksAndEnabledTest) {
    EXPECT_EQ(clamp_instance_count(std::nullopt), 1u);
    EXPECT_EQ(clamp_instance_count(0u), 1u);
    EXPECT_EQ(clamp_instance_count(3u), 3u);
    EXPECT_EQ(clamp_instance_count(0xFFFFFFFFu), 4u);
    EXPECT_EQ(resolve_masks(4, std::nullopt, std::nullopt).enabledMask, 15u);
    // Mask 6 is binary 110; two cameras keep the low two bits, which leaves 2. Without a stored
    // visible mask the enabled one is used.
    EXPECT_EQ(resolve_masks(2, 6u, std::nullopt).visibleMask, 2u);
    // A stored 0 is a real value and stays 0; only a missing mask means all cameras.
    EXPECT_EQ(resolve_masks(3, 0u, std::nullopt).visibleMask, 0u);
    EXPECT_EQ(resolve_masks(3, 7u, 0xFFu).visibleMask, 7u);
    // Bit 3 is set, but index 3 lies beyond a count of 3, so the count decides.
    EXPECT_FALSE(instance_enabled(3, 0xF, 3));
    EXPECT_TRUE(instance_enabled(4, 0x8, 3));
    EXPECT_FALSE(instance_enabled(4, 0xFFFFFFFF, 4));
}

}  // namespace
}  // namespace qz
