// qz-native's inspect and play of videos, in a process of its own as the
// control host plays them: what it prints, and the frames another process
// receives from the camera's shared texture while it plays.
#include "native/video/tests/received_quad.h"
#include "native/video/tests/video_fixture.h"
#include "native/tools/tests/tool_test_support.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qz::test;
using namespace qz::tool_test;
using testkit::ChildProcess;

std::wstring video(const char* name) {
    const std::u16string p = video_fixture(name);
    return std::wstring(p.begin(), p.end());
}

class QzNativePlay : public ::testing::Test {
protected:
    void SetUp() override { reset_camera_settings(); }
    void TearDown() override { reset_camera_settings(); }
};

TEST_F(QzNativePlay, InspectPrintsSizeRotationAndAspect) {
    EXPECT_EQ(qz_native({L"inspect", video("quad-rot90.mp4"), L"--video"}).out, "64 48 90 0.75\n");
    EXPECT_EQ(qz_native({L"inspect", video("quad-sar43.mp4"), L"--video"}).out, "96 72 0 1.77778\n");
    const ToolRun refused = qz_native({L"inspect", video("quad-vp9.webm"), L"--video"});
    EXPECT_EQ(refused.exit, 1u);
    EXPECT_EQ(refused.out, "");
}

// The rotated quadrant clip looped for 4 s into camera 1 at 1280 x 720:
// received upright and pillarboxed by this process while it plays, every
// one of the 120 frames due in 4 s at the clip's 30 fps presented, and the
// channel closed when it ends.
TEST_F(QzNativePlay, RotatedClipIsReceivedUprightWhileItPlays) {
    ChildProcess play = ChildProcess::spawn(
        L"qz-native.exe",
        {L"play", L"0", video("quad-rot90.mp4"), L"--video", L"--loop", L"--size", L"1280x720", L"--seconds", L"4"},
        true);
    std::optional<qz::BgraImage> frame;
    ASSERT_TRUE(testkit::wait_until([&] { return (frame = read_shared_frame(0)).has_value(); }, 30000))
        << "no frame received";
    expect_rotated_quad_pillarboxed(*frame);
    const int64_t firstSerial = rgb32_header(0)->serial;
    ASSERT_TRUE(
        testkit::wait_until([&] { return read_shared_frame(0) && rgb32_header(0)->serial > firstSerial; }, 30000))
        << "frames do not advance";

    ASSERT_TRUE(play.wait(60000));
    EXPECT_EQ(play.exit_code(), 0u);
    const std::string out = play.read_stdout();
    EXPECT_NE(out.find("\npresented 120 frames, "), std::string::npos) << out;
    if (const auto h = rgb32_header(0)) {
        EXPECT_EQ(header_state(*h), qz::ChannelState::Closed);
    }
}

TEST_F(QzNativePlay, RefusedVideosExitWithTheirText) {
    const ToolRun r = qz_native({L"play", L"0", video("quad-hlg.mp4"), L"--video", L"--seconds", L"1"});
    EXPECT_EQ(r.exit, 1u);
    EXPECT_EQ(r.out, "") << "refused at open: nothing played";
}

}  // namespace
