// qz-native's media commands under Wine: inspect, pick through the system
// dialog, and play, whose picture a receiver reads from the camera's shared
// texture while a second producer is refused.
#include "channel/channel_header.h"
#include "channel/liveness.h"
#include "channel/win32/win_handle.h"
#include "native/include/qzvcam_native.h"
#include "native/session/tests/media_test_support.h"
#include "native/picture/tests/picture_test_support.h"
#include "native/tools/tests/tool_test_support.h"
#include "testkit/child_process.h"
#include "testkit/dialog_presser.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qz::test;
using testkit::ChildProcess;
using namespace qz::tool_test;

constexpr char kHasInput[] = "实例已有输入源，请先停止外部输入。";

// The header of camera 0 names a live producer that has published.
bool live_frames() {
    const auto h = rgb32_header(0);
    return h && qz::header_state(*h) == qz::ChannelState::Live && h->serial > 0;
}

class QzNativeMedia : public ::testing::Test {
protected:
    void SetUp() override { reset_camera_settings(); }
    void TearDown() override { reset_camera_settings(); }
};

TEST_F(QzNativeMedia, InspectPrintsSizeRotationAndAspect) {
    EXPECT_EQ(qz_native({L"inspect", picture_fixture(L"camera-exif8.jpg")}).out, "4000 3000 90 0.75\n");
    EXPECT_EQ(qz_native({L"inspect", picture_fixture(L"quad.png")}).out, "64 48 0 1.33333\n");
    const ToolRun corrupt = qz_native({L"inspect", picture_fixture(L"corrupt.png")});
    EXPECT_EQ(corrupt.exit, 1u);
    EXPECT_EQ(corrupt.out, "");
    EXPECT_EQ(qz_native({L"inspect", picture_fixture(L"quad.png"), L"--picture"}).exit, 87u);
}

TEST_F(QzNativeMedia, PickShowsTheSystemDialog) {
    const std::wstring file = picture_fixture(L"quad.bmp");
    testkit::DialogPresser ok(L"Select an image or video", IDOK, 30000);
    ChildProcess tool = ChildProcess::spawn(L"qz-native.exe", {L"pick", L"--english", file}, true);
    EXPECT_TRUE(ok.pressed());
    ASSERT_TRUE(tool.wait(30000));
    EXPECT_EQ(tool.exit_code(), 0u);
    std::string want(file.begin(), file.end());  // an ASCII path
    EXPECT_EQ(_stricmp(tool.read_stdout().c_str(), (want + "\n").c_str()), 0);
}

// The acceptance road: an EXIF-6 JPEG played into camera 1 (index 0) at
// 1080 x 1920, turned 90 and moved down 100: 1080 x 810 at y 655 between
// black bars. A second producer is refused while it plays; when it ends
// the header is closed.
TEST_F(QzNativeMedia, PlayPublishesThePlacedPictureAndRefusesASecondProducer) {
    ChildProcess play =
        ChildProcess::spawn(L"qz-native.exe",
                            {L"play", L"0", picture_fixture(L"portrait-exif6.jpg"), L"--size", L"1080x1920",
                             L"--rotation", L"90", L"--offset", L"0,100", L"--seconds", L"8"},
                            true);
    ASSERT_TRUE(testkit::wait_until(live_frames, 30000)) << "nothing published";
    std::optional<qz::BgraImage> f;
    ASSERT_TRUE(testkit::wait_until([&] { return (f = read_shared_frame(0)).has_value(); }, 10000));
    EXPECT_EQ(portrait_mismatches(*f, 8), "");

    ChildProcess second =
        ChildProcess::spawn(L"qz-native.exe", {L"play", L"0", picture_fixture(L"quad.png"), L"--seconds", L"1"}, true);
    ASSERT_TRUE(second.wait(30000));
    EXPECT_EQ(second.exit_code(), 1u);
    EXPECT_EQ(second.read_stdout(), "") << "refused at create: nothing played";

    ASSERT_TRUE(play.wait(30000));
    EXPECT_EQ(play.exit_code(), 0u);
    const std::string out = play.read_stdout();
    EXPECT_NE(out.find("playing "), std::string::npos) << out;
    const auto h = rgb32_header(0);
    if (h) {
        EXPECT_EQ(qz::header_state(*h), qz::ChannelState::Closed);
    }
}

TEST_F(QzNativeMedia, AnotherProducersLiveChannelRefusesPlay) {
    const std::wstring stop = L"Local\\QZTest.NativeMedia." + std::to_wstring(GetCurrentProcessId()) + L".Stop";
    qz::UniqueHandle stop_event(CreateEventW(nullptr, TRUE, FALSE, stop.c_str()));
    ChildProcess producer =
        ChildProcess::spawn(L"qz_test_producer.exe",
                            {L"--camera", L"1", L"--format", L"nv12", L"--size", L"640x360", L"--stop-event", stop});
    ASSERT_TRUE(testkit::wait_until([] { return qz::producer_present(0); }, 30000));
    const MediaLayout hd{1280, 720, 30, 0, 0, 0};
    EXPECT_EQ(qz_media_create(0, &hd), nullptr);
    EXPECT_STREQ(qz_error(), kHasInput);
    const ToolRun play = qz_native({L"play", L"0", picture_fixture(L"quad.png"), L"--seconds", L"1"});
    EXPECT_EQ(play.exit, 1u) << "the tool prints the same text to standard error";
    SetEvent(stop_event.get());
    ASSERT_TRUE(producer.wait(30000));
}

// The same road seen by a capture application, in RGB32 and in NV12 (the
// file input publishes RGB32; the camera reads it back and converts it).
TEST_F(QzNativeMedia, CaptureApplicationsReceiveThePlacedPicture) {
    const qz::ComApartment com = qz::initialize_com();
    ASSERT_EQ(regsvr32(), 0u);
    ChildProcess play =
        ChildProcess::spawn(L"qz-native.exe",
                            {L"play", L"0", picture_fixture(L"portrait-exif6.jpg"), L"--size", L"1080x1920",
                             L"--rotation", L"90", L"--offset", L"0,100", L"--seconds", L"20"},
                            true);
    ASSERT_TRUE(testkit::wait_until(live_frames, 30000));
    for (const wchar_t* format : {L"RGB32", L"NV12"}) {
        const std::wstring png = testkit::executable_dir() + L"qz_native_media_" + format + L".png";
        ChildProcess shot = ChildProcess::spawn(
            L"qz-capture.exe",
            {L"--device", L"QZ RIVU", L"--format", format, L"--size", L"1080x1920", L"--seconds", L"2", L"--png", png});
        ASSERT_TRUE(shot.wait(60000));
        ASSERT_EQ(shot.exit_code(), 0u);
        const auto f = decode_picture_file(png);
        ASSERT_TRUE(f);
        // NV12 goes through limited-range BT.709 and back, with 4:2:0 chroma.
        const bool nv12 = format[0] == L'N';
        EXPECT_EQ(portrait_mismatches(*f, nv12 ? 16 : 8, nv12), "") << testing::PrintToString(std::wstring(format));
    }
    play.kill();
    regsvr32(true);
}

}  // namespace
