// Videos through the DLL's exports, as the control host plays them: the
// probe of every video fixture, the refusals' texts, the frame times and
// end of stream of qz_media_next, and the rotated quadrant clip played into
// camera 1 as a receiver reads it from the shared texture.
#include "native/include/qzvcam_native.h"
#include "native/session/tests/received_quad.h"
#include "native/video/tests/video_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace qz::test;

std::wstring video(const char* name) {
    const std::u16string p = video_fixture(name);
    return std::wstring(p.begin(), p.end());
}

constexpr char kUnsupportedCodec[] = "内置播放仅支持 H.264/H.265 SDR 视频。请转换素材，或通过 OBS 输入。";
constexpr char kHdr[] = "暂不支持 HDR / BT.2020 视频，请先转为 SDR Rec.709。";
constexpr char kRotation[] = "视频旋转信息不受支持。";

class VideoExportsTest : public ::testing::Test {
protected:
    void SetUp() override { reset_camera_settings(); }
    void TearDown() override { reset_camera_settings(); }
};

TEST_F(VideoExportsTest, InspectReportsSizeRotationAndAspectOrTheRefusal) {
    struct Case {
        const char* name;
        uint32_t width, height, rotation;
        double aspect;  // 0: refused with text
        const char* text = "";
    } cases[] = {
        {"quad.mp4", 64, 48, 0, 64.0 / 48},
        {"quad-hevc.mp4", 64, 48, 0, 64.0 / 48},
        {"quad-rot90.mp4", 64, 48, 90, 48.0 / 64},
        {"quad-sar43.mp4", 96, 72, 0, 16.0 / 9},
        {"quad-audio.mp4", 64, 48, 0, 64.0 / 48},
        {"odd-65x49.mp4", 65, 49, 0, 65.0 / 49},
        {"quad-crop-left-top.mp4", 62, 46, 0, 62.0 / 46},
        {"counter-1080p30.mp4", 1920, 1080, 0, 16.0 / 9},
        {"counter-1080p30-hevc.mp4", 1920, 1080, 0, 16.0 / 9},
        // Refused only at their first offending frame: the probe passes.
        {"quad-pq-midway.mp4", 64, 48, 0, 64.0 / 48},
        {"quad-size-change.mp4", 64, 48, 0, 64.0 / 48},
        {"quad-interlaced.mp4", 64, 64, 0, 1.0},
        {"quad-vp9.webm", 0, 0, 0, 0, kUnsupportedCodec},
        {"quad-av1.mp4", 0, 0, 0, 0, kUnsupportedCodec},
        {"quad-hlg.mp4", 0, 0, 0, 0, kHdr},
        {"quad-rot45.mp4", 0, 0, 0, 0, kRotation},
        {"quad-hflip.mp4", 0, 0, 0, 0, kRotation},
        {"wide-8208x16.mp4", 0, 0, 0, 0, "视频尺寸不受支持。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaInfo info;
        std::memset(&info, 0xAB, sizeof info);
        const int32_t r = qz_inspect(video(c.name).c_str(), 0, &info);
        if (c.aspect == 0) {
            EXPECT_EQ(r, 0);
            EXPECT_STREQ(qz_error(), c.text);
            EXPECT_EQ(info.width, 0u) << "zeroed";
            continue;
        }
        ASSERT_EQ(r, 1) << qz_error();
        EXPECT_STREQ(qz_error(), "");
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.rotation, c.rotation);
        EXPECT_NEAR(info.aspect, c.aspect, 1e-12);
    }
    MediaInfo info{};
    EXPECT_EQ(qz_inspect(L"http://127.0.0.1:9/a.mp4", 0, &info), 0);
    EXPECT_EQ(std::string(qz_error()).rfind("打开视频: ", 0), 0u) << qz_error();
    const wchar_t unpaired[] = {L'a', wchar_t(0xD800), L'.', L'm', L'p', L'4', 0};
    EXPECT_EQ(qz_inspect(unpaired, 0, &info), 0);
    EXPECT_STREQ(qz_error(), "视频路径无效。");
}

// The quadrant clip with a quarter turn in its display matrix, played into
// camera 1 at 1280 x 720, one frame per 30 fps tick: every frame is timed
// k / 30 s, published once, and received upright (blue, red / white,
// green) between black pillars; then the end of the stream, on every call.
TEST_F(VideoExportsTest, RotatedClipPlaysIntoCamera1FrameByFrame) {
    const MediaLayout hd{1280, 720, 30, 0, 0, 0};
    MediaSession* s = qz_media_create(0, &hd);
    ASSERT_NE(s, nullptr) << qz_error();
    ASSERT_EQ(qz_media_open(s, video("quad-rot90.mp4").c_str(), 0), 1) << qz_error();
    int64_t serial = 0;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        FrameInfo f;
        std::memset(&f, 0xAB, sizeof f);
        ASSERT_EQ(qz_media_next(s, &f), 1) << qz_error();
        EXPECT_EQ(f.hasFrame, 1u);
        EXPECT_EQ(f.endOfStream, 0u);
        EXPECT_EQ(f.hardware, 0u);
        EXPECT_EQ(f.pts, (int64_t{k} * 10'000'000 + 15) / 30);
        EXPECT_EQ(f.duration, 333333);
        ASSERT_EQ(qz_media_present(s, &hd), 1) << qz_error();
        ASSERT_EQ(qz_media_publish(s), QZ_PUBLISH_PUBLISHED) << qz_error();
        EXPECT_EQ(rgb32_header(0)->serial, ++serial);
        const auto frame = read_shared_frame(0);
        ASSERT_TRUE(frame);
        expect_rotated_quad_pillarboxed(*frame);
    }
    for (int again = 0; again < 3; ++again) {
        FrameInfo f;
        std::memset(&f, 0xAB, sizeof f);
        ASSERT_EQ(qz_media_next(s, &f), 1) << qz_error();
        EXPECT_EQ(f.hasFrame, 0u);
        EXPECT_EQ(f.endOfStream, 1u);
        EXPECT_EQ(f.duration, 333333);
    }
    EXPECT_EQ(qz_media_next(s, nullptr), 0);
    qz_media_stop(s);
    qz_media_destroy(s);
}

TEST_F(VideoExportsTest, FrameRefusalsAndOpenFailuresSetTheText) {
    const MediaLayout hd{1280, 720, 30, 0, 0, 0};
    MediaSession* s = qz_media_create(0, &hd);
    ASSERT_NE(s, nullptr) << qz_error();
    FrameInfo f{};
    EXPECT_EQ(qz_media_open(s, video("quad-hflip.mp4").c_str(), 0), 0);
    EXPECT_STREQ(qz_error(), kRotation);
    EXPECT_EQ(qz_media_next(s, &f), 0);
    EXPECT_STREQ(qz_error(), "No video");

    ASSERT_EQ(qz_media_open(s, video("quad-interlaced.mp4").c_str(), 0), 1) << qz_error();
    EXPECT_EQ(qz_media_next(s, &f), 0);
    EXPECT_STREQ(qz_error(), "视频包含隔行画面，请先转为逐行视频。");

    ASSERT_EQ(qz_media_open(s, video("quad-size-change.mp4").c_str(), 0), 1) << qz_error();
    for (int k = 0; k < 5; ++k) ASSERT_EQ(qz_media_next(s, &f), 1) << qz_error();
    EXPECT_EQ(qz_media_next(s, &f), 0);
    EXPECT_STREQ(qz_error(), "视频中途改变尺寸，暂不支持此文件。");
    qz_media_destroy(s);
}

}  // namespace
