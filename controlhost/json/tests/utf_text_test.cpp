/*
 * Tests the conversions between UTF-8 and UTF-16 on plain, multi-byte and malformed text, the
 * length count and the reading of fixed arrays. Malformed input is expected to give U+FFFD, never
 * a failure.
 */
#include "controlhost/json/utf_text.h"

#include <gtest/gtest.h>

namespace qz::control {
namespace {

TEST(UtfText, Utf16ToUtf8ReplacesUnpairedSurrogates) {
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"QZ RIVU", "QZ RIVU"},
        {u"摄像头", "摄像头"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string{u'a', char16_t(0xD800)}, "a\xEF\xBF\xBD"},  // lone high at the end
        {std::u16string{char16_t(0xDC00), u'b'},
         "\xEF\xBF\xBD"
         "b"},                                                                  // lone low
        {std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},  // high, then a pair
         "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {std::u16string(1, u'\0'), std::string(1, '\0')},
    };
    // A NUL is converted like any other character, which is why that case is built with an
    // explicit length.
    for (const auto& c : cases) EXPECT_EQ(to_utf8(c.in), c.out);
}

TEST(UtfText, Utf8ToUtf16AndLength) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"C:/Media/clip.mp4", u"C:/Media/clip.mp4"},
        {"我的图片/a.png", u"我的图片/a.png"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"a\xE4\xB8", u"a\uFFFD\uFFFD"},          // truncated
    };
    // Each malformed byte gives its own U+FFFD: the truncated E4 B8 yields two.
    for (const auto& c : cases) EXPECT_EQ(to_utf16(c.in), c.out) << c.in;
    EXPECT_EQ(utf16_length("abc"), 3u);
    EXPECT_EQ(utf16_length("摄像头"), 3u);
    EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80x"), 3u);  // above U+FFFF counts two
}

TEST(UtfText, FixedTextStopsAtNulOrCapacity) {
    // The units after the NUL must not appear in the result.
    const char16_t name[5] = {u'a', u'b', u'\0', u'c', u'd'};
    EXPECT_EQ(read_fixed_text(name, 5), u"ab");
    // There is no NUL here, so only the capacity ends the read.
    const char16_t full[3] = {u'x', u'y', u'z'};
    EXPECT_EQ(read_fixed_text(full, 3), u"xyz");
}

}  // namespace
}  // namespace qz::control
