// The plug-in module run by the stand-in OBS (qz-obs-host.exe), with the
// camera filter registered for two cameras: OBS's NV12 frames reach the
// capture tool on both, the NV12 path follows the receivers, a camera held
// by another producer refuses the start and leaves nothing behind, exit
// and unload close the headers, and the encoder survives bad frames and
// OBS stopping its output.
#include "channel/channel_header.h"
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/gates.h"
#include "channel/liveness.h"
#include "channel/object_names.h"
#include "channel/shared_texture.h"
#include "channel/shared_texture_backends.h"
#include "obs-plugin/tests/obs_plugin_fixture.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"

#include <d3d11.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace obs_plugin_tests;

constexpr char kTwoCameras[] = R"({"transport":"nv12","target_mask":3,"auto_start":true})";

TEST_F(ObsPlugin, BothCamerasReceiveTheHostsStampedNv12Frames) {
    // 14 s leaves room for the start and for both 5 s captures, which run at the same time.
    ChildProcess host = start_host(kTwoCameras, 14);
    ASSERT_TRUE(wait_for_line(host, "Started transport=nv12 target-mask=0x3 devices='QZ RIVU, QZ RIVU 2'", 20000))
        << host.read_stdout();
    ChildProcess first = start_capture(L"QZ RIVU", 5);
    ChildProcess second = start_capture(L"QZ RIVU 2", 5);
    for (ChildProcess* capture : {&first, &second}) {
        const std::string out = finish(*capture);
        const PatternLine p = parse_capture(out);
        ASSERT_TRUE(p.found) << out;
        // 25 of the nominal 30 frames per second leaves slack for a busy machine.
        EXPECT_GE(p.rate, 25.0) << out;
        // The path starts once the receiver is there; from then on the
        // samples are the host's frames, one new stamp after the other.
        EXPECT_GE(p.fresh, 60u) << out;
        // At least half of the samples, written without a division: 150 samples need 75 with the
        // pattern. The rest allows for the time before the path starts.
        EXPECT_GE(p.patterned * 2, p.samples) << out;
        EXPECT_TRUE(p.advancing) << out;
        EXPECT_TRUE(p.lastPattern) << out;
    }
    const std::string log = finish(host);
    EXPECT_EQ(host.exit_code(), 0u) << log;
    // The log counts cameras from 1, the code from 0: camera index 0 appears as instance=1.
    EXPECT_NE(log.find("instance=1 event=texture-created"), std::string::npos) << log;
    EXPECT_NE(log.find("instance=2 event=texture-created"), std::string::npos) << log;
    EXPECT_NE(log.find("key-mismatches=0"), std::string::npos) << log;
}

TEST_F(ObsPlugin, PathStartsWithAReceiverAndStopsTwoSecondsAfterItGoesSilent) {
    ChildProcess host = start_host(R"({"transport":"nv12","target_mask":1,"auto_start":true})", 12);
    FakeReceiver receiver(0);
    ASSERT_TRUE(receiver.attach()) << host.read_stdout();
    ASSERT_TRUE(wait_for_line(host, "consumer startup enabled", 10000));
    // The receiver has opened the header but sends no heartbeat yet. The pause gives a path that
    // starts too early time to show up in the log.
    Sleep(300);
    EXPECT_EQ(host.read_stdout().find("Consumer connected"), std::string::npos) << "no receiver, no encoder";

    // Taken before start, so the 1.5 s limit below covers the first heartbeat as well as the
    // plug-in's reaction to it.
    const ULONGLONG attached = GetTickCount64();
    receiver.start();
    ASSERT_TRUE(wait_for_line(
        host, "Consumer connected; exact OBS NV12 texture path started (encoder-active=1 1280x720)", 5000))
        << host.read_stdout();
    EXPECT_LT(GetTickCount64() - attached, 1500u);
    // Serials count published frames, so more than 10 shows a running stream and not just a first
    // texture.
    ASSERT_TRUE(testkit::wait_until([&] { return receiver.header().serial > 10; }, 5000));
    const qz::ChannelHeader live = receiver.header();
    EXPECT_EQ(live.state, static_cast<int32_t>(qz::ChannelState::Live));
    EXPECT_NE(live.sharedHandle, 0u);
    EXPECT_EQ(live.activeTransport, 2u);

    receiver.stop();
    // The last heartbeat can be about 100 ms older than this moment, which is why the lower limit
    // below is 1.8 s and not the full 2 s. The upper limit leaves time for polling and for
    // stopping the path.
    const ULONGLONG silent = GetTickCount64();
    ASSERT_TRUE(wait_for_line(host, "Consumer disconnected; texture path stopped", 6000)) << host.read_stdout();
    const ULONGLONG after = GetTickCount64() - silent;
    EXPECT_GE(after, 1800u);
    EXPECT_LE(after, 4000u);
    const qz::ChannelHeader idle = receiver.header();
    // Only the texture path has stopped. The session is still open, so the header reads Idle and
    // not Closed.
    EXPECT_EQ(idle.state, static_cast<int32_t>(qz::ChannelState::Idle));
    EXPECT_EQ(idle.sharedHandle, 0u);
    finish(host);
}

TEST_F(ObsPlugin, CameraHeldByAnotherProducerRefusesTheStartAndLeavesNothingHeld) {
    ChildProcess producer;
    ASSERT_NO_FATAL_FAILURE(start_live_producer_on_camera_2(20, producer));
    ChildProcess host = start_host(kTwoCameras, 8);
    const std::string refusal =
        "QZ RIVU 2 is in use: OBS (process " + std::to_string(producer.pid()) + ") publishes to it";
    ASSERT_TRUE(wait_for_line(host, refusal, 20000)) << host.read_stdout();
    EXPECT_EQ(host.read_stdout().find("Started transport"), std::string::npos);

    // The host still runs: none of its gates, events, markers or mappings remain.
    for (uint32_t i = 0; i < 2; ++i) {
        qz::MutexHolder gate = qz::acquire_management_gate(i, 2000);  // the refusal may still be on its way out
        EXPECT_TRUE(gate.owned()) << "gate " << i;
        EXPECT_EQ(qz::probe_object(qz::active_producer_name(i), qz::ObjectKind::Event), qz::ObjectProbe::Missing);
        EXPECT_EQ(qz::probe_object(qz::presence_marker_name(qz::PresenceRole::Input, i, host.pid()) + L".Present",
                                   qz::ObjectKind::Event),
                  qz::ObjectProbe::Missing);
    }
    for (uint32_t format = 1; format <= 3; ++format)
        EXPECT_TRUE(qz::ChannelHeaderMapping::open(format, 0, qz::ChannelHeaderMapping::Access::ReadOnly).not_found())
            << "camera 1, format " << format;
    finish(host);
    producer.kill();
}

TEST_F(ObsPlugin, ExitAndUnloadCloseTheHeadersAndTheCaptureFallsBackToStandby) {
    ChildProcess host = start_host(kTwoCameras, 5);
    ASSERT_TRUE(wait_for_line(host, "Started transport=nv12", 20000)) << host.read_stdout();
    // These handles keep the shared memory alive after the host has exited, so its final contents
    // can still be read.
    std::vector<qz::ChannelHeaderMapping> headers;
    for (uint32_t format = 1; format <= 3; ++format)
        headers.push_back(qz::ChannelHeaderMapping::open(format, 0, qz::ChannelHeaderMapping::Access::ReadOnly));
    // Runs for 10 s against the host's 5 s, so the capture sees both the live frames and what
    // follows the close.
    ChildProcess capture = start_capture(L"QZ RIVU", 10);
    const std::string log = finish(host);
    EXPECT_NE(log.find("[DEriv Urevor] Unloaded"), std::string::npos) << log;
    // All three formats are checked, including the two that never carried a frame, because a
    // session sets up and closes every header.
    for (const auto& m : headers) {
        ASSERT_TRUE(m.valid());
        const qz::ChannelHeader h = qz::copy_channel_header(m.view());
        EXPECT_EQ(h.state, static_cast<int32_t>(qz::ChannelState::Closed)) << h.formatKind;
        EXPECT_EQ(h.producerPid, 0u);
        EXPECT_EQ(h.sharedHandle, 0u);
        EXPECT_EQ(h.serial, 0);
    }
    const std::string out = finish(capture);
    const PatternLine p = parse_capture(out);
    ASSERT_TRUE(p.found) << out;
    // Shows that frames did arrive before the close; without this, a path that never started would
    // pass the check below.
    EXPECT_GT(p.fresh, 10u) << out;
    EXPECT_FALSE(p.lastPattern) << "after the close the camera shows its standby picture\n" << out;
}

TEST_F(ObsPlugin, HotkeysStartAndStopTheOutput) {
    ChildProcess host =
        start_host(R"({"transport":"nv12","target_mask":2})", 6,
                   {L"--at", L"1", L"hotkey:QZRivuOutput.Start", L"--at", L"3", L"hotkey:QZRivuOutput.Stop"});
    ASSERT_TRUE(wait_for_line(host, "Started transport=nv12 target-mask=0x2 devices='QZ RIVU 2'", 20000))
        << host.read_stdout();
    auto nv12 = qz::ChannelHeaderMapping::open(2, 1, qz::ChannelHeaderMapping::Access::ReadOnly);
    ASSERT_TRUE(nv12.valid());
    EXPECT_EQ(qz::probe_object(qz::active_producer_name(1), qz::ObjectKind::Event), qz::ObjectProbe::Found);
    ASSERT_TRUE(wait_for_line(host, "Stopped transport=nv12", 10000)) << host.read_stdout();
    const qz::ChannelHeader h = qz::copy_channel_header(nv12.view());
    EXPECT_EQ(h.state, static_cast<int32_t>(qz::ChannelState::Closed));
    EXPECT_EQ(h.producerPid, 0u);
    EXPECT_EQ(qz::probe_object(qz::active_producer_name(1), qz::ObjectKind::Event), qz::ObjectProbe::Missing);
    EXPECT_EQ(qz::probe_object(qz::presence_marker_name(qz::PresenceRole::Input, 1, host.pid()) + L".Present",
                               qz::ObjectKind::Event),
              qz::ObjectProbe::Missing);
    finish(host);
}

// Bad frames from OBS skip one frame each; OBS stopping the output by
// itself restarts the path; a publish that throws hands OBS's texture back
// once, with the key it answers (the stand-in answers 0 for the next key,
// as libobs does for the last encoder, so a second release or a wrong key
// leaves OBS's graphics thread waiting: "key-mismatches"); a path that
// cannot start says so once, not on every 10 ms pass.
struct FaultCase {
    const char* name;
    std::vector<std::wstring> hostArgs;
    std::vector<const char*> expectedLines;
    std::vector<const char*> onceLines;  // exactly once in the whole run
    size_t connections;                  // "Consumer connected" lines
};
// GoogleTest finds this overload by name and prints the case's name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ObsPluginFaults : public ObsPlugin, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ObsPluginFaults, KeepThePathServing) {
    const FaultCase& c = GetParam();
    ChildProcess host = start_host(R"({"transport":"nv12","target_mask":1,"auto_start":true})", 8, c.hostArgs);
    FakeReceiver receiver(0);
    ASSERT_TRUE(receiver.attach()) << host.read_stdout();
    receiver.start();
    ASSERT_TRUE(wait_for_line(host, "consumer startup enabled", 10000));
    Sleep(6000);  // every scheduled action has happened
    const uint64_t before = receiver.frames_taken();
    Sleep(700);
    const uint64_t after = receiver.frames_taken();
    const std::string log = finish(host);
    EXPECT_EQ(host.exit_code(), 0u) << log;
    for (const char* line : c.expectedLines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    for (const char* line : c.onceLines) EXPECT_EQ(count_of(log, line), 1u) << line << "\n" << log;
    EXPECT_EQ(log.find("Error encoding with encoder"), std::string::npos) << log;
    EXPECT_NE(log.find("failures=0 "), std::string::npos) << log;
    EXPECT_NE(log.find("key-mismatches=0"), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "Consumer connected"), c.connections) << log;
    EXPECT_EQ(log.find("event=stalled-mutex"), std::string::npos) << log;
    EXPECT_GT(after, before) << "frames still flow after the faults\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Table, ObsPluginFaults,
                         ::testing::Values(FaultCase{"bad_frames",
                                                     {L"--at", L"2", L"fault:invalid-handle", L"--at", L"3",
                                                      L"fault:open-failure", L"--at", L"4", L"fault:late-release"},
                                                     {"Source open failures=1 handle=0x7E57FA11",
                                                      "Source keyed mutex acquire failed: 0x00000102"},
                                                     {},
                                                     1},
                                           FaultCase{"obs_stops_the_output",
                                                     {L"--at", L"2", L"stop-output"},
                                                     {"OBS stopped the texture output; restarting the path"},
                                                     {},
                                                     2},
                                           FaultCase{"publishing_throws",
                                                     {L"--at", L"0", L"fault:log-throws"},
                                                     {"Encoder callback failed: std::bad_alloc"},
                                                     {"event=texture-created"},
                                                     1},
                                           FaultCase{
                                               "output_refuses_to_start",
                                               {L"--at", L"0", L"fault:output-start", L"--at", L"3", L"fault:none"},
                                               {"Failed to start internal texture output (attempts=1)"},
                                               {"Failed to start internal texture output"},
                                               1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fan-out cannot make a camera's texture, or cannot copy a frame into
// it: said once (not on every frame), tried again with each frame, and the
// frames flow as soon as the fault is gone.
struct FanoutFaultCase {
    const char* name;
    qz::backend::StandinTextureFault fault;
    const char* event;
};
void PrintTo(const FanoutFaultCase& c, std::ostream* os) { *os << c.name; }

class ObsPluginFanoutFaults : public ObsPlugin, public ::testing::WithParamInterface<FanoutFaultCase> {};

TEST_P(ObsPluginFanoutFaults, AreSaidOnceAndRetried) {
    const FanoutFaultCase& c = GetParam();
    qz::UniqueHandle fault = qz::backend::standin_texture_fault(c.fault);
    ASSERT_TRUE(fault);
    ChildProcess host = start_host(R"({"transport":"nv12","target_mask":1,"auto_start":true})", 7);
    FakeReceiver receiver(0);
    ASSERT_TRUE(receiver.attach()) << host.read_stdout();
    receiver.start();
    ASSERT_TRUE(wait_for_line(host, std::string("event=") + c.event, 10000)) << host.read_stdout();
    Sleep(1500);  // 45 frames more
    EXPECT_EQ(receiver.frames_taken(), 0u);
    fault.reset();
    EXPECT_TRUE(testkit::wait_until([&] { return receiver.frames_taken() > 10; }, 5000)) << host.read_stdout();
    const std::string log = finish(host);
    EXPECT_EQ(count_of(log, std::string("event=") + c.event), 1u) << log;
    EXPECT_NE(log.find(std::string("event=") + c.event + " hr=0x8007000E"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Table, ObsPluginFanoutFaults,
                         ::testing::Values(FanoutFaultCase{"texture_creation", qz::backend::StandinTextureFault::Create,
                                                           "texture-create-failed"},
                                           FanoutFaultCase{"frame_copy", qz::backend::StandinTextureFault::Copy,
                                                           "copy-failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

// OBS's video settings reach the NV12 headers: the mix's range and colour
// when the path starts, also after they changed since the output started
// (between two runs of the path, while no output of OBS is active); a
// colour the headers cannot say, a new output size or another colour
// format is said once, and the last two keep the path from starting.
struct VideoCase {
    const char* name;
    std::vector<std::wstring> hostArgs;
    std::vector<const char*> onceLines;
    bool connects;
    uint32_t range = 0, transfer = 0;  // the NV12 header's, when the path ran
};
void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

class ObsPluginVideo : public ObsPlugin, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(ObsPluginVideo, ReachesTheNv12Headers) {
    const VideoCase& c = GetParam();
    ChildProcess host = start_host(R"({"transport":"nv12","target_mask":1,"auto_start":true})", 5, c.hostArgs);
    ASSERT_TRUE(wait_for_line(host, "Started transport=nv12", 20000)) << host.read_stdout();
    const bool resets = std::any_of(c.hostArgs.begin(), c.hostArgs.end(),
                                    [](const std::wstring& a) { return a.rfind(L"video:", 0) == 0; });
    if (resets) {
        ASSERT_TRUE(wait_for_line(host, "[standin] video reset:", 5000)) << host.read_stdout();
    }
    FakeReceiver receiver(0);
    ASSERT_TRUE(receiver.attach()) << host.read_stdout();
    receiver.start();
    if (c.connects) {
        EXPECT_TRUE(testkit::wait_until([&] { return receiver.frames_taken() > 5; }, 5000)) << host.read_stdout();
        const qz::ChannelHeader h = receiver.header();
        EXPECT_EQ(h.colorRange, c.range);
        EXPECT_EQ(h.colorTransfer, c.transfer);
        EXPECT_EQ(h.colorMatrix, 1u);
    }
    const std::string log = finish(host);
    EXPECT_EQ(count_of(log, "Consumer connected") > 0, c.connects) << log;
    for (const char* line : c.onceLines) EXPECT_EQ(count_of(log, line), 1u) << line << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Table, ObsPluginVideo,
                         ::testing::Values(VideoCase{"full_range", {L"--range", L"full"}, {}, true, 1, 2},
                                           VideoCase{"srgb", {L"--colorspace", L"srgb"}, {}, true, 2, 1},
                                           VideoCase{"rec601_after_the_start",
                                                     {L"--at", L"0.5", L"video:colorspace=601,range=full"},
                                                     {"[DShow NV12 Bridge] OBS's colour space is Rec. 601"},
                                                     true,
                                                     1,
                                                     2},
                                           // The output restarts at OBS's new size.
                                           VideoCase{"new_size_after_the_start",
                                                     {L"--at", L"0.5", L"video:size=1920x1080"},
                                                     {"to 1920x1080 @ 30/1 fps while the cameras ran: the output "
                                                      "restarts at the new size",
                                                      "Locked OBS output format for this session: 1920x1080",
                                                      "texture path started (encoder-active=1 1920x1080)"},
                                                     true,
                                                     2,
                                                     2},
                                           VideoCase{"another_format_after_the_start",
                                                     {L"--at", L"0.5", L"video:format=i420"},
                                                     {"OBS shares no NV12 textures (format I420"},
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// settings.json read through OBS's data object, as libobs reads it: the
// transport compared exactly, the mask cut to the two cameras, the legacy
// one-based camera also when "target_mask" is null (no user value); a
// repeated key or a too big integer makes the file unreadable, and then
// settings.json.bak is renamed over it and read.
struct SettingsCase {
    const char* name;
    const char* json;
    const char* backup;  // settings.json.bak, or null
    std::vector<const char*> lines;
    const char* absent = nullptr;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class ObsPluginSettings : public ObsPlugin, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ObsPluginSettings, AreReadAsStored) {
    const SettingsCase& c = GetParam();
    std::vector<std::wstring> extra;
    if (c.backup) extra = {L"--settings-backup", settings_file(c.backup)};
    ChildProcess host = start_host(c.json, 1, extra);
    const std::string log = finish(host);
    for (const char* line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    if (c.absent) {
        EXPECT_EQ(log.find(c.absent), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ObsPluginSettings,
    ::testing::Values(SettingsCase{"upper_case_transport_and_wide_mask",
                                   R"({"transport":"YUY2","target_mask":255,"auto_start":true})",
                                   nullptr,
                                   {"transport=nv12;", "Started transport=nv12 target-mask=0x3"}},
                      SettingsCase{"legacy_instance",
                                   R"({"instance":2,"auto_start":true})",
                                   nullptr,
                                   {"transport=nv12;", "Started transport=nv12 target-mask=0x2"}},
                      SettingsCase{"null_mask_is_no_mask",
                                   R"({"target_mask":null,"instance":2,"auto_start":true})",
                                   nullptr,
                                   {"Started transport=nv12 target-mask=0x2"}},
                      SettingsCase{"empty_mask",
                                   R"({"target_mask":-1,"auto_start":true})",
                                   nullptr,
                                   {"transport=nv12;", "[DShow Control] Choose at least one camera."}},
                      SettingsCase{"repeated_key",
                                   R"({"target_mask":2,"target_mask":2,"auto_start":true})",
                                   nullptr,
                                   {"Failed reading json string"},
                                   "Started"},
                      SettingsCase{"too_big_integer",
                                   R"({"target_mask":99999999999999999999,"auto_start":true})",
                                   nullptr,
                                   {"Failed reading json string"},
                                   "Started"},
                      SettingsCase{"backup_of_an_unreadable_file",
                                   R"({"target_mask":)",
                                   R"({"target_mask":2,"auto_start":true})",
                                   {"attempting backup file", "Started transport=nv12 target-mask=0x2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A start that cannot work is refused with a text the user reads, in the
// log and in a warning window, and nothing is left started.
struct RefusalCase {
    const char* name;
    const char* json;
    std::vector<std::wstring> hostArgs;
    const char* text;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ObsPluginRefusals : public ObsPlugin, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ObsPluginRefusals, SayWhy) {
    const RefusalCase& c = GetParam();
    ChildProcess host = start_host(c.json, 1, c.hostArgs);
    const std::string log = finish(host);
    EXPECT_NE(log.find(std::string("[DShow Control] ") + c.text), std::string::npos) << log;
    EXPECT_EQ(log.find("Started transport"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Table, ObsPluginRefusals,
                         ::testing::Values(RefusalCase{"nv12_without_nv12_format",
                                                       R"({"transport":"nv12","target_mask":1,"auto_start":true})",
                                                       {L"--format", L"i420"},
                                                       "OBS's output color format is I420"},
                                           RefusalCase{"yuy2_odd_width",
                                                       R"({"transport":"yuy2","target_mask":1,"auto_start":true})",
                                                       {L"--size", L"1279x720"},
                                                       "YUY2 needs an even output width, and OBS's output is 1279 "
                                                       "pixels wide"},
                                           RefusalCase{"missing_scene",
                                                       R"({"transport":"rgb32","target_mask":1,"auto_start":true,)"
                                                       R"("output_type":2,"output_source_name":"C"})",
                                                       {},
                                                       "OBS's output is not available for the cameras."}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
