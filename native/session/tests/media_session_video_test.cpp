// Videos played by the media session: decoded frame by frame, placed with
// the file's rotation and sample aspect plus the layout's, and what a
// receiver reads from the camera's shared texture.
#include "native/media/media_error.h"
#include "native/session/media_session.h"
#include "native/session/tests/media_test_support.h"
#include "native/picture/tests/picture_test_support.h"
#include "native/session/tests/received_quad.h"
#include "native/video/tests/video_fixture.h"
#include "native/video/video_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

using namespace qz::test;

std::wstring video(const char* name) {
    const std::u16string p = video_fixture(name);
    return std::wstring(p.begin(), p.end());
}

template <class Work>
std::string error_of(Work&& work) {
    try {
        work();
    } catch (const MediaError& e) {
        return e.what();
    }
    return "";
}

class MediaSessionVideoTest : public ::testing::Test {
protected:
    void SetUp() override { reset_camera_settings(); }
    void TearDown() override { reset_camera_settings(); }
    const LayoutFields hd_ = layout(1280, 720);
};

// The quadrant clip stored 64 x 48 with a quarter turn clockwise in its
// display matrix: shown 48 x 64, upright and pillarboxed on a 1280 x 720
// canvas (540 x 720 at x 370), one published frame per presented frame.
TEST_F(MediaSessionVideoTest, RotatedClipIsReceivedUprightAndPillarboxedFrameByFrame) {
    auto s = MediaSession::create(0, &hd_);
    s->open(video("quad-rot90.mp4").c_str(), false);
    int64_t serial = 0;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const VideoFrameInfo info = s->next();
        ASSERT_TRUE(info.hasFrame);
        EXPECT_EQ(info.pts, (int64_t{k} * 10'000'000 + 15) / 30);
        EXPECT_EQ(info.duration, 333333);
        EXPECT_FALSE(info.hardware);
        s->present(&hd_);
        EXPECT_EQ(s->canvas()->placedRect, (PlacedRect{370, 0, 540, 720}));
        ASSERT_EQ(s->publish(), PublishResult::Published);
        const auto h = rgb32_header(0);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->serial, ++serial) << "one published frame per presented frame";
        EXPECT_EQ(h->colorTransfer, 2u);
        ASSERT_TRUE(read_shared_frame(0)) << "a receiver takes each frame";
    }
    EXPECT_TRUE(s->next().endOfStream);
    EXPECT_TRUE(s->next().endOfStream);
    // The last frame stays on the canvas, and a present without a waiting
    // frame draws nothing.
    EXPECT_NO_THROW(s->present(&hd_));
    EXPECT_EQ(s->publish(), PublishResult::Published);
    expect_rotated_quad_pillarboxed(*read_shared_frame(0));
}

// A layout rotation of 270 on top of the clip's own 90 shows it as
// stored; render draws the last frame again with the new placement, and a
// negative offset moves it left, cutting off what leaves the canvas.
TEST_F(MediaSessionVideoTest, RenderPlacesTheLastFrameAgain) {
    auto s = MediaSession::create(0, &hd_);
    s->open(video("quad-rot90.mp4").c_str(), false);
    const LayoutFields turned = layout(1280, 720, 30, 270);
    s->render(&turned);
    EXPECT_EQ(s->canvas()->placedRect, (PlacedRect{160, 0, 960, 720})) << "placed before any frame";
    ASSERT_TRUE(s->next().hasFrame);
    s->present(&hd_);
    s->render(&turned);
    EXPECT_EQ(s->canvas()->placedRect, (PlacedRect{160, 0, 960, 720}));
    ASSERT_EQ(s->publish(), PublishResult::Published);
    expect_pixels(*read_shared_frame(0), {{400, 180, kRed},
                                          {880, 180, kGreen},
                                          {400, 540, kBlue},
                                          {880, 540, kWhite},
                                          {150, 360, kBlack},
                                          {1130, 360, kBlack}});

    const LayoutFields moved = layout(1280, 720, 30, 270, -400, 0);
    s->render(&moved);
    EXPECT_EQ(s->canvas()->placedRect, (PlacedRect{-240, 0, 960, 720}));
    ASSERT_EQ(s->publish(), PublishResult::Published);
    expect_pixels(*read_shared_frame(0), {{0, 180, kRed},
                                          {200, 180, kRed},
                                          {300, 180, kGreen},
                                          {200, 540, kBlue},
                                          {300, 540, kWhite},
                                          {717, 600, kWhite},
                                          {720, 600, kBlack},
                                          {1270, 360, kBlack}});
}

// 96 x 72 stored with pixels 4:3 wide: 16:9 as shown, the whole canvas.
TEST_F(MediaSessionVideoTest, SampleAspectIsHonoured) {
    auto s = MediaSession::create(0, &hd_);
    s->open(video("quad-sar43.mp4").c_str(), false);
    ASSERT_TRUE(s->next().hasFrame);
    s->present(&hd_);
    EXPECT_EQ(s->canvas()->placedRect, (PlacedRect{0, 0, 1280, 720}));
    ASSERT_EQ(s->publish(), PublishResult::Published);
    expect_pixels(*read_shared_frame(0), {{320, 180, kRed}, {960, 180, kGreen}, {320, 540, kBlue}, {960, 540, kWhite}});
}

TEST_F(MediaSessionVideoTest, RefusalsReachTheCallerAndTheSessionGoesOn) {
    auto s = MediaSession::create(0, &hd_);
    EXPECT_EQ(error_of([&] { s->next(); }), video_text::kNoVideo);
    EXPECT_EQ(error_of([&] { s->open(video("quad-vp9.webm").c_str(), false); }), video_text::kUnsupportedCodec);
    EXPECT_EQ(error_of([&] { s->next(); }), video_text::kNoVideo) << "a failed open leaves no source";

    s->open(video("quad-pq-midway.mp4").c_str(), false);
    for (int k = 0; k < 5; ++k) {
        ASSERT_TRUE(s->next().hasFrame);
        s->present(&hd_);
    }
    EXPECT_EQ(error_of([&] { s->next(); }), video_text::kHdr);
    EXPECT_NO_THROW(s->present(&hd_)) << "the refused frame is not drawn";
    EXPECT_EQ(s->publish(), PublishResult::Published);

    // The next file plays in the same session.
    s->open(video("quad-hevc.mp4").c_str(), false);
    ASSERT_TRUE(s->next().hasFrame);
    s->present(&hd_);
    EXPECT_EQ(s->canvas()->placedRect, (PlacedRect{160, 0, 960, 720}));
}

}  // namespace
}  // namespace qz
