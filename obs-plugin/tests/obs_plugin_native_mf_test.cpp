// The plug-in's Media Foundation camera client against the test camera
// server, which runs as the service "FrameServer" in Wine's svchost.exe
// (so that the client's verification of the server runs for real), with
// the stand-in OBS sending RGB32 to camera 1 at 1280x720. The server
// reports what it sees in a mapping this test keeps; the test keeps the
// server's ring (RingKeeper).
#include "channel/machine_presence.h"
#include "channel/shared_field.h"
#include "channel/win32/named_objects.h"
#include "obs-plugin/native_mf/native_mf_message.h"
#include "obs-plugin/tests/obs_plugin_fixture.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"
#include "obs-plugin/test_camera_server/camera_server_install.h"
#include "obs-plugin/test_camera_server/camera_server_report.h"
#include "obs-plugin/test_camera_server/camera_server_ring.h"

#include <cstring>

namespace {

using namespace obs_plugin_tests;
using camera_server::FrameServerService;
using camera_server::Report;
using qz::shared_load;

constexpr uint32_t kSampleRow = 100;
const std::vector<std::wstring> kVideo{L"--base", L"1920x1080", L"--size", L"1280x720"};

}  // namespace

// args: scope, n. A receiver of camera 1 until killed.
QZ_TEST_HELPER(receive_camera_1) {
    qz::MachinePresence presence;
    if (presence.register_presence(qz::PresenceRole::Consumer, 0, 5) != qz::PresenceResult::Registered) return 1;
    testkit::NamedSignal(args.at(0), L"receiving." + args.at(1)).set();
    Sleep(INFINITE);
    return 0;
}

namespace {

class ObsPluginNativeMf : public ObsPlugin {
protected:
    void SetUp() override {
        ObsPlugin::SetUp();
        qz::NamedObject m = qz::create_named_mapping(camera_server::kReportName, sizeof(Report));
        ASSERT_TRUE(m && !m.existed);
        reportMapping_ = std::move(m.handle);
        view_ = qz::map_view(reportMapping_.get(), FILE_MAP_ALL_ACCESS, sizeof(Report));
        ASSERT_TRUE(view_);
        report()->sampleRow = kSampleRow;
        qz::shared_store(report()->magic, camera_server::kReportMagic);
        ring_ = std::make_unique<camera_server::RingKeeper>(*report());
        ASSERT_TRUE(*ring_);
    }
    void TearDown() override {
        ring_.reset();
        ObsPlugin::TearDown();
    }
    Report* report() const { return view_.as<Report>(); }

    ChildProcess start_rgb32(double seconds, std::vector<std::wstring> more = {}) {
        std::vector<std::wstring> args = kVideo;
        args.insert(args.end(), more.begin(), more.end());
        return start_host(R"({"transport":"rgb32","target_mask":1,"auto_start":true})", seconds, args);
    }
    uint64_t frames_in_slot(uint32_t k) const { return shared_load(report()->slots[k].frames); }
    bool all_slots_filled(uint64_t at_least) const {
        for (uint32_t k = 0; k < 3; ++k)
            if (frames_in_slot(k) < at_least) return false;
        return true;
    }
    // Live receivers of camera 1 that the machine sees in process `pid`.
    static uint64_t receivers_in(DWORD pid) {
        qz::PeerCount peers;
        return qz::count_presence_peer(0, pid, peers) ? peers.count : 0;
    }

    qz::UniqueHandle reportMapping_;
    qz::MappedView view_;
    std::unique_ptr<camera_server::RingKeeper> ring_;
};

// The whole session: verified, hello and reply, the ring filled in every
// slot with rising stamps and the program's pixels, the Media Foundation
// camera a receiver of camera 1; stopping the output says goodbye at once.
TEST_F(ObsPluginNativeMf, FramesReachTheRingAndStopSaysGoodbye) {
    FrameServerService service;
    ASSERT_TRUE(service);
    const DWORD server = service.start();
    ASSERT_NE(server, 0u);
    ChildProcess host = start_rgb32(7, {L"--at", L"3", L"hotkey:QZRivuOutput.Stop"});
    ASSERT_TRUE(wait_for_line(host, "[DShow NativeMF] Session running stage=11", 10000))
        << "server failed at " << shared_load(report()->failedStep) << "\n"
        << host.read_stdout();
    EXPECT_NE(host.read_stdout().find("[DShow NativeMF] Hello stage=4 server-pid=" + std::to_string(server)),
              std::string::npos);
    ASSERT_TRUE(testkit::wait_until([&] { return all_slots_filled(3); }, 5000)) << host.read_stdout();
    EXPECT_EQ(receivers_in(host.pid()), 1u);

    EXPECT_EQ(shared_load(report()->serverPid), server);
    EXPECT_EQ(shared_load(report()->hellos), 1u);
    EXPECT_EQ(shared_load(report()->helloPid), host.pid());
    EXPECT_EQ(shared_load(report()->width), 1280u);
    EXPECT_EQ(shared_load(report()->height), 720u);
    // Row 100 of the colour bars, each bar 160 pixels wide, as BGRA.
    constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                     {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int bar = 0; bar < 8; ++bar) {
        const uint8_t* px = report()->row + size_t{160u * bar + 80} * 4;
        EXPECT_EQ(px[2], kBars[bar][0]) << "bar " << bar;
        EXPECT_EQ(px[1], kBars[bar][1]) << "bar " << bar;
        EXPECT_EQ(px[0], kBars[bar][2]) << "bar " << bar;
    }

    ASSERT_TRUE(testkit::wait_until([&] { return shared_load(report()->goodbyes) == 1; }, 10000)) << host.read_stdout();
    const double frequency = static_cast<double>(shared_load(report()->qpcFrequency));
    const double goodbye_ms =
        (shared_load(report()->goodbyeQpc) - shared_load(report()->stopSeenQpc)) * 1000.0 / frequency;
    EXPECT_GE(goodbye_ms, 0.0);
    EXPECT_LT(goodbye_ms, 300.0);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(shared_load(report()->slots[k].notRising), 0u) << "slot " << k;
        EXPECT_GT(shared_load(report()->slots[k].lastSequence), 0u) << "slot " << k;
    }
    EXPECT_EQ(shared_load(report()->otherMessages), 0u);
    EXPECT_TRUE(testkit::wait_until([&] { return receivers_in(host.pid()) == 0; }, 5000));
    const std::string log = finish(host);
    EXPECT_NE(log.find("Goodbye sent hr=0x00000000"), std::string::npos) << log;
}

// The server going away mid-session ends it; the client finds it again
// when it returns, and says goodbye when the module unloads.
TEST_F(ObsPluginNativeMf, ReconnectsWhenTheServerReturns) {
    FrameServerService service;
    ASSERT_TRUE(service);
    ASSERT_NE(service.start(), 0u);
    ChildProcess host = start_rgb32(10);
    ASSERT_TRUE(testkit::wait_until([&] { return all_slots_filled(1); }, 10000)) << host.read_stdout();
    ASSERT_TRUE(service.stop());
    ASSERT_TRUE(wait_for_line(host, "Session ended (the camera server went away)", 5000)) << host.read_stdout();
    const uint64_t before = frames_in_slot(0);
    const DWORD again = service.start();
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(testkit::wait_until([&] { return shared_load(report()->hellos) == 2; }, 10000)) << host.read_stdout();
    EXPECT_TRUE(testkit::wait_until([&] { return frames_in_slot(0) > before; }, 5000)) << host.read_stdout();
    EXPECT_EQ(shared_load(report()->serverPid), again);
    const std::string log = finish(host);
    EXPECT_EQ(shared_load(report()->goodbyes), 1u) << log;
}

// A pipe of the camera's name served by an ordinary process (this test) is
// refused by the verification: stage 206, no hello.
TEST_F(ObsPluginNativeMf, PipeOfAUserProcessIsRefused) {
    // A listening instance: the client connects without ConnectNamedPipe.
    qz::UniqueHandle pipe(CreateNamedPipeW(qz_rivu::native_mf::kCameraPipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, nullptr));
    ASSERT_TRUE(pipe);
    ChildProcess host = start_rgb32(4);
    const std::string log = finish(host);
    EXPECT_NE(log.find("[DShow NativeMF] Attempt failed stage=206 hr=0x80070005"), std::string::npos) << log;
    EXPECT_EQ(log.find("Hello stage="), std::string::npos) << log;
    EXPECT_EQ(shared_load(report()->hellos), 0u);
}

// Outputs beyond the Media Foundation camera's limits make no attempt.
TEST_F(ObsPluginNativeMf, OutputsBeyondTheLimitsMakeNoAttempt) {
    const std::vector<std::wstring> cases[] = {{L"--fps", L"120"}, {L"--size", L"3840x2161"}};
    for (const std::vector<std::wstring>& extra : cases) {
        SCOPED_TRACE(extra[0] == L"--fps" ? "120 fps" : "3840x2161");
        ChildProcess host = start_rgb32(2, extra);
        const std::string log = finish(host);
        EXPECT_NE(log.find("Started transport=rgb32"), std::string::npos) << log;
        EXPECT_EQ(log.find("[DShow NativeMF]"), std::string::npos) << log;
    }
}

}  // namespace

namespace {

// Five other applications receive camera 1 already: the Media Foundation
// camera is refused as a sixth (stage 12) and says no hello.
TEST_F(ObsPluginNativeMf, FiveReceiversRefuseTheRegistration) {
    FrameServerService service;
    ASSERT_TRUE(service);
    ASSERT_NE(service.start(), 0u);
    const std::wstring scope = testkit::signal_scope();
    std::vector<ChildProcess> receivers;
    for (int n = 0; n < 5; ++n) {
        testkit::NamedSignal receiving(scope, L"receiving." + std::to_wstring(n));
        receivers.push_back(ChildProcess::spawn_helper("receive_camera_1", {scope, std::to_wstring(n)}));
        ASSERT_TRUE(receiving.wait(20000)) << n;
    }
    ChildProcess host = start_rgb32(4);
    const std::string log = finish(host);
    EXPECT_NE(log.find("[DShow NativeMF] Attempt failed stage=12 hr=0x800700AA"), std::string::npos) << log;
    EXPECT_EQ(log.find("Hello stage="), std::string::npos) << log;
    EXPECT_EQ(shared_load(report()->hellos), 0u);
    for (ChildProcess& r : receivers) r.kill();
}

}  // namespace
