// The media exports through the DLL: the session's answers and last-error
// texts, the picture probe of every fixture, and the picker's argument
// refusals.
#include "native/include/qzvcam_native.h"
#include "native/picture/tests/picture_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

using qz::test::picture_fixture;

constexpr char kInvalidLayout[] = "输出规格无效，请重新选择。";
constexpr char kHasInput[] = "实例已有输入源，请先停止外部输入。";
constexpr char kNoRoomText[] = "选择参数无效。";

constexpr char kFailureText[] = "Native media operation failed";

// A call's answer and the calling thread's text right after it.
struct Answer {
    int32_t result;
    std::string text;
    bool operator==(const Answer&) const = default;
};

template <class Call>
Answer answer(Call&& call) {
    const int32_t r = call();
    return {r, qz_error()};
}

// Positional: the arguments must keep the order of MediaLayout's members.
MediaLayout layout(int32_t w, int32_t h, int32_t fps, int32_t rotation = 0, int32_t ox = 0, int32_t oy = 0) {
    return {w, h, fps, rotation, ox, oy};
}

// Works on the machine hive, so the tests need write access there and remove settings already
// stored on the machine. The result is ignored, since the key may not exist.
void reset_settings() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB\\QZ RIVU"); }

class MediaExportsTest : public ::testing::Test {
protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override { reset_settings(); }
};

TEST_F(MediaExportsTest, CreateRefusals) {
    // Against the accepted 1280 x 720 at 30 below, the first row changes only the rate and the
    // second only the width; the third has a height of 15.
    const MediaLayout bad[] = {layout(1280, 720, 25), layout(4097, 720, 30), layout(1280, 15, 60)};
    for (const MediaLayout& l : bad) {
        EXPECT_EQ(qz_media_create(0, &l), nullptr);
        EXPECT_STREQ(qz_error(), kInvalidLayout);
    }
    const MediaLayout hd = layout(1280, 720, 30);
    // Instance 4 is past the last one, 3. It and a null layout share the text of a bad size, while
    // instance 1, in range but not enabled, gets a text of its own.
    EXPECT_EQ(qz_media_create(4, &hd), nullptr);
    EXPECT_STREQ(qz_error(), kInvalidLayout);
    EXPECT_EQ(qz_media_create(0, nullptr), nullptr);
    EXPECT_STREQ(qz_error(), kInvalidLayout);
    EXPECT_EQ(qz_media_create(1, &hd), nullptr);
    EXPECT_STREQ(qz_error(), "请先启用此摄像头实例。");

    MediaSession* s = qz_media_create(0, &hd);
    ASSERT_NE(s, nullptr) << qz_error();
    EXPECT_STREQ(qz_error(), "");
    // The live session occupies instance 0. The same call succeeds after the destroy, so
    // destroying must have given the instance back by the time it returns.
    EXPECT_EQ(qz_media_create(0, &hd), nullptr);
    EXPECT_STREQ(qz_error(), kHasInput);
    qz_media_destroy(s);
    s = qz_media_create(0, &hd);
    EXPECT_NE(s, nullptr) << qz_error();
    qz_media_destroy(s);
}

TEST_F(MediaExportsTest, SessionAnswersAndTexts) {
    const MediaLayout hd = layout(1280, 720, 30);
    MediaSession* s = qz_media_create(0, &hd);
    ASSERT_NE(s, nullptr) << qz_error();

    // This failure comes with an empty text, so an empty text alone does not mean success.
    EXPECT_EQ(qz_media_publish(s), QZ_PUBLISH_FAILED) << "no canvas yet";
    EXPECT_STREQ(qz_error(), "");

    EXPECT_EQ(qz_media_open(s, picture_fixture(L"corrupt.png").c_str(), 1), 0);
    // rfind from position 0 can match only at the start, which makes this a prefix test; the error
    // code after 0x is left open.
    EXPECT_EQ(std::string(qz_error()).rfind("WIC decode 失败（0x", 0), 0u) << qz_error();
    // Even the refused picture left a canvas behind, so publish now works where it failed before
    // the open.
    EXPECT_EQ(qz_media_publish(s), QZ_PUBLISH_PUBLISHED) << "the canvas exists now";
    EXPECT_STREQ(qz_error(), "") << "a success clears the failure before it";

    EXPECT_EQ(qz_media_open(s, picture_fixture(L"missing.mp4").c_str(), 0), 0);
    EXPECT_EQ(std::string(qz_error()).rfind("打开视频: ", 0), 0u) << qz_error();
    FrameInfo frame{};
    // The failed video open left nothing to read frames from, and the text of that open is
    // replaced.
    EXPECT_EQ(qz_media_next(s, &frame), 0);
    EXPECT_STREQ(qz_error(), "No video");

    ASSERT_EQ(qz_media_open(s, picture_fixture(L"quad.png").c_str(), 1), 1) << qz_error();
    // The zero sizes and rates are not what is refused, as the accepted layout further down has
    // them too. The faults are the rotation of -90 and the offset 2147483647, the largest int32_t.
    const MediaLayout placements[] = {layout(0, 0, 0, -90), layout(0, 0, 0, 0, 2147483647, 0)};
    for (const MediaLayout& l : placements) {
        EXPECT_EQ(qz_media_render(s, &l), 0);
        EXPECT_STREQ(qz_error(), kInvalidLayout);
        EXPECT_EQ(qz_media_present(s, &l), 0);
        EXPECT_STREQ(qz_error(), kInvalidLayout);
    }
    EXPECT_EQ(qz_media_render(s, nullptr), 0);
    EXPECT_STREQ(qz_error(), kInvalidLayout);
    const MediaLayout turned = layout(0, 0, 0, 90, -10, 10);  // size and rate are the canvas's
    EXPECT_EQ(qz_media_render(s, &turned), 1);
    EXPECT_EQ(qz_media_present(s, &turned), 1) << "a picture has no frame to present";
    // Skipped is an answer apart from failed: the frame published after corrupt.png is still
    // waiting for a reader.
    EXPECT_EQ(qz_media_publish(s), QZ_PUBLISH_SKIPPED) << "nobody read the last frame";

    qz_media_idle(s);
    EXPECT_EQ(qz_media_publish(s), QZ_PUBLISH_PUBLISHED) << "idle gives a new texture";
    qz_media_stop(s);
    // After a stop, publish is back to the answer it gave before the first open, again with an
    // empty text.
    EXPECT_EQ(qz_media_publish(s), QZ_PUBLISH_FAILED);
    EXPECT_STREQ(qz_error(), "");
    qz_media_idle(s);
    qz_media_destroy(s);
}

TEST_F(MediaExportsTest, InspectEveryFixture) {
    // Width and height are the stored size, aspect that of the turned picture: 4000 x 3000 turned
    // by 90 gives 3000 / 4000 = 0.75, and 32 x 48 gives 48 / 32 = 1.5. An aspect of 0 marks a
    // refusal, whose text column is only a prefix.
    struct Case {
        const wchar_t* name;
        uint32_t width, height, rotation;
        double aspect;  // 0: refused
        const char* text = "";
    } cases[] = {
        {L"camera-exif6.jpg", 4000, 3000, 90, 0.75},
        {L"camera-exif8.jpg", 4000, 3000, 90, 0.75},
        {L"portrait-exif6.jpg", 800, 600, 90, 0.75},
        {L"orient-3.jpg", 48, 32, 0, 1.5},
        {L"orient-5.jpg", 32, 48, 90, 1.5},
        {L"quad.png", 64, 48, 0, 64.0 / 48},
        {L"quad.bmp", 64, 48, 0, 64.0 / 48},
        {L"quad.gif", 64, 48, 0, 64.0 / 48},
        {L"quad.tif", 64, 48, 0, 64.0 / 48},
        {L"deep-16bit.png", 16, 16, 0, 1.0},
        {L"alpha.png", 64, 64, 0, 1.0},
        {L"wide-40000x10.png", 0, 0, 0, 0, "图片尺寸过大"},
        {L"corrupt.png", 0, 0, 0, 0, "WIC decode 失败（0x"},
        {L"not-a-picture.png", 0, 0, 0, 0, "WIC decode 失败（0x"},
        {L"missing.jpg", 0, 0, 0, 0, "WIC decode 失败（0x80070002）。请检查媒体格式或显卡驱动。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        MediaInfo info;
        // Filled with a non-zero pattern, so the zeros expected after a refusal must have been
        // written by qz_inspect.
        std::memset(&info, 0xAB, sizeof info);
        const int32_t r = qz_inspect(picture_fixture(c.name).c_str(), 1, &info);
        if (c.aspect == 0) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(std::string(qz_error()).rfind(c.text, 0), 0u) << qz_error();
            EXPECT_EQ(info.width, 0u) << "zeroed";
            EXPECT_EQ(info.aspect, 0.0);
            continue;
        }
        ASSERT_EQ(r, 1) << qz_error();
        EXPECT_STREQ(qz_error(), "");
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.rotation, c.rotation);
        EXPECT_NEAR(info.aspect, c.aspect, 1e-12);
    }
    // Truncated and oversized-header files are refused either by their size
    // or by the decoder; which depends on when the decoder reads the pixels.
    for (const wchar_t* name : {L"huge-header.png"}) {
        MediaInfo info{};
        EXPECT_EQ(qz_inspect(picture_fixture(name).c_str(), 1, &info), 0);
        EXPECT_NE(std::string(qz_error()), "");
    }
    // The second argument selects the probe: 1 for a picture, 0 for a video. The file used here
    // passes the first and must fail the second.
    MediaInfo video{};
    EXPECT_EQ(qz_inspect(picture_fixture(L"quad.png").c_str(), 0, &video), 0) << "a picture is no video";
    EXPECT_EQ(std::string(qz_error()).rfind("打开视频: ", 0), 0u) << qz_error();
    EXPECT_EQ(qz_inspect(picture_fixture(L"quad.png").c_str(), 1, nullptr), 0);
    EXPECT_STRNE(qz_error(), "");
}

TEST_F(MediaExportsTest, PickRefusesWithoutADialog) {
    wchar_t out[8] = L"x";
    EXPECT_EQ(qz_pick(nullptr, GetCurrentProcessId(), 0, 0, nullptr, out, 8), 0);
    EXPECT_STREQ(qz_error(), "管理器窗口已关闭，请重新打开后选择文件。");
    EXPECT_EQ(out[0], L'\0');
    // No room for an answer: 0 with a text of its own, not the one before.
    for (uint32_t chars : {0u, 1u}) {
        EXPECT_EQ(qz_pick(nullptr, GetCurrentProcessId(), 0, 0, nullptr, out, chars), 0);
        EXPECT_STREQ(qz_error(), kNoRoomText);
    }
    EXPECT_EQ(qz_pick(nullptr, GetCurrentProcessId(), 0, 0, nullptr, nullptr, 8), 0);
    EXPECT_STREQ(qz_error(), kNoRoomText);
}

// Null pointers, handles the library never made or already freed, and a
// handle of another thread: each call fails with a text (a null path used
// to end the process) and the session stays usable on its own thread.
TEST_F(MediaExportsTest, NullAndForeignArgumentsFailWithAText) {
    const MediaLayout hd = layout(1280, 720, 30);
    MediaSession* s = qz_media_create(0, &hd);
    ASSERT_NE(s, nullptr) << qz_error();
    const std::wstring picture = picture_fixture(L"quad.png");
    int notASession = 0;
    MediaSession* const bogus = reinterpret_cast<MediaSession*>(&notASession);
    FrameInfo frame{};
    MediaInfo info{};
    struct Case {
        const char* what;
        std::function<int32_t()> call;
    } cases[] = {
        {"open a video without a path", [&] { return qz_media_open(s, nullptr, 0); }},
        {"open a picture without a path", [&] { return qz_media_open(s, nullptr, 1); }},
        {"next without a record", [&] { return qz_media_next(s, nullptr); }},
        {"inspect a video without a path", [&] { return qz_inspect(nullptr, 0, &info); }},
        {"inspect a picture without a path", [&] { return qz_inspect(nullptr, 1, &info); }},
        {"open with a handle never made", [&] { return qz_media_open(bogus, picture.c_str(), 1); }},
        {"publish with a handle never made", [&] { return qz_media_publish(bogus); }},
        {"next with a handle never made", [&] { return qz_media_next(bogus, &frame); }},
        {"render with a handle never made", [&] { return qz_media_render(bogus, &hd); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(qz_media_open(s, picture.c_str(), 1), 1) << qz_error();
        EXPECT_EQ(answer(c.call), (Answer{0, kFailureText}));
    }
    Answer elsewhere;
    std::thread([&] {
        elsewhere = answer([&] { return qz_media_open(s, picture.c_str(), 1); });
        // Not its thread: ignored.
        qz_media_idle(s);
        qz_media_stop(s);
        qz_media_destroy(s);
    }).join();
    EXPECT_EQ(elsewhere, (Answer{0, kFailureText})) << "a call from another thread";
    // The session is untouched by all of that.
    ASSERT_EQ(qz_media_render(s, &hd), 1) << qz_error();
    EXPECT_EQ(qz_media_publish(s), QZ_PUBLISH_PUBLISHED);
    qz_media_destroy(s);

    // A freed handle is refused like one never made.
    EXPECT_EQ(answer([&] { return qz_media_open(s, picture.c_str(), 1); }), (Answer{0, kFailureText}));
    qz_media_idle(s);
    qz_media_stop(s);
    qz_media_destroy(s);
    qz_media_destroy(bogus);
    MediaSession* again = qz_media_create(0, &hd);
    EXPECT_NE(again, nullptr) << "the camera was given back: " << qz_error();
    qz_media_destroy(again);
}

}  // namespace
