// qz-native's media commands under Wine: inspect, pick through the system
// dialog, and play, whose picture a receiver reads from the camera's shared
// texture while a second producer is refused.
#include "native/channel/channel_header.h"
#include "native/channel/liveness.h"
#include "native/channel/win_handle.h"
#include "native/include/qzvcam_native.h"
#include "native/media/tests/media_test_support.h"
#include "native/picture/tests/picture_test_support.h"
#include "testkit/child_process.h"
#include "testkit/dialog_presser.h"
#include "testkit/wait_until.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qz::test;
using testkit::ChildProcess;

constexpr char kHasInput[] = "实例已有输入源，请先停止外部输入。";

struct ToolRun {
    DWORD exit = DWORD(-1);
    std::string out;
};

ToolRun qz_native(const std::vector<std::wstring>& args, DWORD wait_ms = 60000) {
    ChildProcess p = ChildProcess::spawn(L"qz-native.exe", args, true);
    ToolRun r;
    if (!p.wait(wait_ms)) return r;
    r.exit = p.exit_code();
    r.out = p.read_stdout();
    return r;
}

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
    ChildProcess play = ChildProcess::spawn(
        L"qz-native.exe", {L"play", L"0", picture_fixture(L"portrait-exif6.jpg"), L"--size", L"1080x1920",
                           L"--rotation", L"90", L"--offset", L"0,100", L"--seconds", L"8"},
        true);
    ASSERT_TRUE(testkit::wait_until(live_frames, 30000)) << "nothing published";
    std::optional<Frame> f;
    ASSERT_TRUE(testkit::wait_until([&] { return (f = read_shared_frame(0)).has_value(); }, 10000));
    ASSERT_EQ(f->width, 1080u);
    ASSERT_EQ(f->height, 1920u);
    struct Probe {
        int x, y;
        Rgba want;
    } probes[] = {
        {540, 300, kBlack}, {540, 654, kBlack}, {540, 1466, kBlack}, {270, 857, kBlue},
        {810, 857, kRed},   {270, 1262, kWhite}, {810, 1262, kGreen},
    };
    for (const Probe& p : probes) {
        const Rgba got = pixel_at(f->bgra.data(), f->pitch(), p.x, p.y);
        EXPECT_TRUE(close_to(got, p.want)) << p.x << "," << p.y << ": " << describe(got);
    }

    ChildProcess second = ChildProcess::spawn(
        L"qz-native.exe", {L"play", L"0", picture_fixture(L"quad.png"), L"--seconds", L"1"}, true);
    ASSERT_TRUE(second.wait(30000));
    EXPECT_EQ(second.exit_code(), 1u);
    EXPECT_EQ(second.read_stdout(), "") << "refused at create: nothing played";

    ASSERT_TRUE(play.wait(30000));
    EXPECT_EQ(play.exit_code(), 0u);
    const std::string out = play.read_stdout();
    EXPECT_NE(out.find("playing "), std::string::npos) << out;
    const auto h = rgb32_header(0);
    if (h) EXPECT_EQ(qz::header_state(*h), qz::ChannelState::Closed);
}

TEST_F(QzNativeMedia, AnotherProducersLiveChannelRefusesPlay) {
    const std::wstring stop = L"Local\\QZTest.NativeMedia." + std::to_wstring(GetCurrentProcessId()) + L".Stop";
    qz::UniqueHandle stop_event(CreateEventW(nullptr, TRUE, FALSE, stop.c_str()));
    ChildProcess producer = ChildProcess::spawn(
        L"qz_test_producer.exe", {L"--camera", L"1", L"--format", L"nv12", L"--size", L"640x360", L"--stop-event", stop});
    ASSERT_TRUE(testkit::wait_until([] { return qz::producer_present(0); }, 30000));
    const MediaLayout hd{1280, 720, 30, 0, 0, 0};
    EXPECT_EQ(qz_media_create(0, &hd), nullptr);
    EXPECT_STREQ(qz_error(), kHasInput);
    const ToolRun play = qz_native({L"play", L"0", picture_fixture(L"quad.png"), L"--seconds", L"1"});
    EXPECT_EQ(play.exit, 1u) << "the tool prints the same text to standard error";
    SetEvent(stop_event.get());
    ASSERT_TRUE(producer.wait(30000));
}

// The PNG that qz-capture wrote, as rows of BGRA.
std::optional<Frame> read_png(const std::wstring& path) {
    using Microsoft::WRL::ComPtr;
    ComPtr<IWICImagingFactory> f;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> bgra;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&f));
    if (SUCCEEDED(hr))
        hr = f->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad, &decoder);
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr)) hr = f->CreateFormatConverter(&bgra);
    if (SUCCEEDED(hr))
        hr = bgra->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom);
    Frame out;
    if (SUCCEEDED(hr)) hr = bgra->GetSize(&out.width, &out.height);
    if (FAILED(hr)) return std::nullopt;
    out.bgra.resize(out.pitch() * out.height);
    if (FAILED(bgra->CopyPixels(nullptr, UINT(out.pitch()), UINT(out.bgra.size()), out.bgra.data())))
        return std::nullopt;
    return out;
}

DWORD regsvr32(bool unregister = false) {
    std::vector<std::wstring> args{L"/s"};
    if (unregister) args.push_back(L"/u");
    args.push_back(testkit::executable_dir() + L"QZLABObsRGBVirtualCam.dll");
    ChildProcess p = ChildProcess::spawn(L"C:\\windows\\system32\\regsvr32.exe", args);
    return p.wait(60000) ? p.exit_code() : DWORD(-1);
}

// The same road seen by a capture application, in RGB32 and in NV12. The
// camera filter reads an RGB32 producer (the file input publishes RGB32)
// only once its RGB32 intake and the NV12 conversion of RGB32 frames are
// built: enable this test then.
TEST_F(QzNativeMedia, DISABLED_CaptureApplicationsReceiveThePlacedPicture) {
    const qz::ComApartment com = qz::initialize_com();
    ASSERT_EQ(regsvr32(), 0u);
    ChildProcess play = ChildProcess::spawn(
        L"qz-native.exe", {L"play", L"0", picture_fixture(L"portrait-exif6.jpg"), L"--size", L"1080x1920",
                           L"--rotation", L"90", L"--offset", L"0,100", L"--seconds", L"20"},
        true);
    ASSERT_TRUE(testkit::wait_until(live_frames, 30000));
    struct Probe {
        int x, y;
        Rgba want;
    } probes[] = {
        {540, 300, kBlack}, {540, 1700, kBlack}, {270, 857, kBlue},
        {810, 857, kRed},   {270, 1262, kWhite}, {810, 1262, kGreen},
    };
    for (const wchar_t* format : {L"RGB32", L"NV12"}) {
        const std::wstring png = testkit::executable_dir() + L"qz_native_media_" + format + L".png";
        ChildProcess shot = ChildProcess::spawn(L"qz-capture.exe", {L"--device", L"QZ RIVU", L"--format", format,
                                                                    L"--size", L"1080x1920", L"--seconds", L"2",
                                                                    L"--png", png});
        ASSERT_TRUE(shot.wait(60000));
        ASSERT_EQ(shot.exit_code(), 0u);
        const auto f = read_png(png);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->width, 1080u);
        ASSERT_EQ(f->height, 1920u);
        for (const Probe& p : probes) {
            const Rgba got = pixel_at(f->bgra.data(), f->pitch(), p.x, p.y);
            // NV12 goes through limited-range BT.709 and back.
            EXPECT_TRUE(close_to(got, p.want, format[0] == L'N' ? 16 : 8))
                << testing::PrintToString(std::wstring(format)) << " " << p.x << "," << p.y << ": " << describe(got);
        }
    }
    play.kill();
    regsvr32(true);
}

}  // namespace
