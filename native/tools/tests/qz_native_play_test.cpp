// qz-native's inspect and play of videos, in a process of its own as the
// control host plays them: what it prints, and the frames another process
// receives from the camera's shared texture, and a capture application
// through the camera filter, while it plays.
#include "native/session/tests/received_quad.h"
#include "native/video/tests/video_fixture.h"
#include "native/tools/tests/tool_test_support.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// The same clip as a capture application receives it through the camera
// filter: RGB32 at 1280 x 720, upright and pillarboxed.
TEST_F(QzNativePlay, ACaptureApplicationReceivesTheRotatedClipUpright) {
    ASSERT_EQ(regsvr32(), 0u);
    ChildProcess play = ChildProcess::spawn(
        L"qz-native.exe",
        {L"play", L"0", video("quad-rot90.mp4"), L"--video", L"--loop", L"--size", L"1280x720", L"--seconds", L"30"},
        true);
    ASSERT_TRUE(testkit::wait_until([] { return read_shared_frame(0).has_value(); }, 30000)) << "not playing";
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::wstring raw = std::wstring(dir) + L"qz-native-play-" + std::to_wstring(GetCurrentProcessId()) + L".raw";
    ChildProcess capture = ChildProcess::spawn(L"qz-capture.exe",
                                               {L"--device", L"QZ RIVU", L"--format", L"RGB32", L"--size", L"1280x720",
                                                L"--fps", L"30", L"--seconds", L"2", L"--raw", raw},
                                               true);
    ASSERT_TRUE(capture.wait(60000));
    EXPECT_EQ(capture.exit_code(), 0u) << capture.read_stdout();
    // RGB32 samples are bottom-up.
    qz::BgraImage f(1280, 720);
    std::vector<uint8_t> bottomUp(f.pixels.size());
    DWORD got = 0;
    {
        const qz::UniqueHandle file(
            CreateFileW(raw.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file) << "no raw frame written";
        ASSERT_TRUE(ReadFile(file.get(), bottomUp.data(), DWORD(bottomUp.size()), &got, nullptr));
    }
    DeleteFileW(raw.c_str());
    ASSERT_EQ(got, bottomUp.size());
    for (uint32_t y = 0; y < f.height; ++y)
        std::copy_n(bottomUp.data() + (f.height - 1 - y) * f.pitch(), f.pitch(), f.row(y));
    expect_rotated_quad_pillarboxed(f);
    play.kill();
    regsvr32(true);
}

TEST_F(QzNativePlay, RefusedVideosExitWithTheirText) {
    const ToolRun r = qz_native({L"play", L"0", video("quad-hlg.mp4"), L"--video", L"--seconds", L"1"});
    EXPECT_EQ(r.exit, 1u);
    EXPECT_EQ(r.out, "") << "refused at open: nothing played";
}

}  // namespace
