#include "controlhost/media/natural_order.h"
#include "controlhost/media/unicode_lower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qz::control {
namespace {

std::u32string lower(std::u32string_view text) {
    std::u32string out;
    for (const char32_t c : text) append_lower(c, out);
    return out;
}

TEST(UnicodeLower, FullMappingsAcrossPlanes) {
    struct Case {
        std::u32string in, out;
    } cases[] = {
        {U"ABCxyz09", U"abcxyz09"},
        {U"\u00C0\u00DE\u00DF", U"\u00E0\u00FE\u00DF"},  // Latin-1, sharp s stays
        {U"\u0130", U"i\u0307"},                         // capital I with dot: two code points
        {U"\u0178\u0181\u01C5", U"\u00FF\u0253\u01C6"},  // irregular deltas, a title-case digraph
        {U"\u0391\u03A3\u03A9", U"\u03B1\u03C3\u03C9"},  // Greek
        {U"\u0400\u042F\u0460", U"\u0450\u044F\u0461"},  // Cyrillic, alternating pairs
        {U"\u1E9E\u2126\u212A\u212B", U"\u00DF\u03C9k\u00E5"},
        {U"\uFF21\uFF3A", U"\uFF41\uFF5A"},                  // full-width letters
        {U"\U00010400\U00010427", U"\U00010428\U0001044F"},  // Deseret, outside the BMP
        {U"\U0001E900", U"\U0001E922"},                      // Adlam
        {U"\u4E2D\u6587\U0001F600", U"\u4E2D\u6587\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(lower(c.in), c.out);
}

TEST(NaturalOrder, OrderOfNames) {
    // Each list is in the expected order.
    const std::vector<std::vector<std::u16string>> orders = {
        {u"a1.png", u"A2.png", u"a10.png"},
        {u"img2.png", u"IMG10.png"},
        {u"clip9.mp4", u"clip10.mp4"},
        {u"a01", u"a1"},        // equal values: the lowered texts decide
        {u"a", u"a1", u"a1b"},  // the text that ends first is smaller
        {u"x000000000000000000000000000009", u"x10", u"x123456789012345678901234567890"},
        {u"1.png", u"a.png", u"\uFF11.png"},  // full-width digits compare by code point
        {u"\u0130.png", u"j.png"},            // lowered to "i" + dot above
        {u"b.png", u"\u00C9.png"},            // no accent folding: by code point
        {u"\uFFFD.png", u"\U0001F600.png"},   // code points, not UTF-16 units
    };
    for (const auto& expected : orders) {
        for (size_t i = 0; i + 1 < expected.size(); ++i) {
            EXPECT_TRUE(compare_media_names(expected[i], expected[i + 1]))
                << std::string(expected[i].begin(), expected[i].end()) << " before next";
            EXPECT_FALSE(compare_media_names(expected[i + 1], expected[i]));
        }
        auto shuffled = expected;
        std::reverse(shuffled.begin(), shuffled.end());
        std::stable_sort(shuffled.begin(), shuffled.end(), compare_media_names);
        EXPECT_EQ(shuffled, expected);
    }
}

TEST(NaturalOrder, EqualNamesAndUnpairedSurrogates) {
    EXPECT_FALSE(compare_media_names(u"Same.png", u"Same.png"));
    // Differing only in letter case: the lowered texts are equal, so neither comes first.
    EXPECT_FALSE(compare_media_names(u"SAME.png", u"same.png"));
    EXPECT_FALSE(compare_media_names(u"same.png", u"SAME.png"));
    const std::u16string lone = {u'a', char16_t(0xD800), u'.', u'p'};
    EXPECT_TRUE(compare_media_names(u"a.p", lone));  // '.' (U+002E) before U+D800
    EXPECT_FALSE(compare_media_names(lone, lone));
}

}  // namespace
}  // namespace qz::control
