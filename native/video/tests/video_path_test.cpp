// The path FFmpeg opens: UTF-8 of the caller's UTF-16, unpaired surrogates refused.
#include "native/video/video_path.h"

#include <gtest/gtest.h>

namespace {

// U+1F3A5 is the surrogate pair D83C DFA5. The refused cases break that pair up: the high half at
// the end, before a letter or before another high half, and the low half on its own. Empty input
// converts to an empty string.
TEST(VideoPath, Utf16ToUtf8RefusesUnpairedSurrogates) {
    struct Case {
        std::u16string in;
        std::optional<std::string> out;
    } cases[] = {
        {u"", std::string()},
        {u"C:\\media\\a.mp4", std::string("C:\\media\\a.mp4")},
        {u"视频\u00e9", std::string("\xE8\xA7\x86\xE9\xA2\x91\xC3\xA9")},
        {u"\U0001F3A5.mp4", std::string("\xF0\x9F\x8E\xA5.mp4")},
        {std::u16string(1, u'\xD83C'), std::nullopt},
        {std::u16string(u"a") + u'\xDFA5' + u"b", std::nullopt},
        {std::u16string(1, u'\xD83C') + u"x", std::nullopt},
        {std::u16string(1, u'\xD83C') + std::u16string(1, u'\xD83C'), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(qz::utf8_from_utf16(c.in), c.out);
}

}  // namespace
