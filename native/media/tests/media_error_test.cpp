/*
 * Pins the exact wording of both failure texts, the sign test in check_hr and the 63-byte cut.
 */
#include "native/media/media_error.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(MediaError, ComposedForms) {
    EXPECT_EQ(hresult_failure_text("WIC decode", int32_t(0x88982F50u)),
              "WIC decode 失败（0x88982F50）。请检查媒体格式或显卡驱动。");
    EXPECT_EQ(hresult_failure_text("初始化 D3D11", int32_t(0x887A0004u)),
              "初始化 D3D11 失败（0x887A0004）。请检查媒体格式或显卡驱动。");
    EXPECT_EQ(library_failure_text("打开视频", "No such file or directory"), "打开视频: No such file or directory");
    try {
        check_hr(int32_t(0x80004001u), "WIC orientation");
        FAIL() << "no throw";
    } catch (const MediaError& e) {
        EXPECT_STREQ(e.what(), "WIC orientation 失败（0x80004001）。请检查媒体格式或显卡驱动。");
    }
    EXPECT_NO_THROW(check_hr(1, "S_FALSE is success"));
}

TEST(MediaError, LibraryTextIsCutToWholeCharacters) {
    const std::string ascii(70, 'x');
    EXPECT_EQ(library_failure_text("s", ascii), "s: " + std::string(63, 'x'));
    // 62 ASCII bytes then a 3-byte character: byte 63 would split it.
    const std::string mixed = std::string(62, 'a') + "错误";
    // The first wide character fills bytes 62 to 64. Byte 63 is a continuation byte, so the cut
    // backs up once to 62, the lead byte, and stops.
    EXPECT_EQ(library_failure_text("s", mixed), "s: " + std::string(62, 'a'));
    const std::string fits = std::string(60, 'a') + "错";  // exactly 63 bytes
    // 60 + 3 bytes equal the limit, so nothing is cut and the backing up is skipped.
    EXPECT_EQ(library_failure_text("s", fits), "s: " + fits);
}

}  // namespace
}  // namespace qz
