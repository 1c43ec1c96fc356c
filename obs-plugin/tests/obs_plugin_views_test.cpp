// The plug-in's RGB32 and YUY2 transports and its preview, scene and
// source views, run by the stand-in OBS with a 1920x1080 canvas and a
// 1280x720 output. The stand-in's scene "A" (the program) shows colour bars
// (top three quarters: white, yellow, cyan, green, magenta, red, blue,
// black; bottom quarter white | black), scene "B" green, source "Face" a
// 640x480 orange picture.
#include "obs-plugin/tests/obs_plugin_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

using namespace obs_plugin_tests;

constexpr uint32_t kWidth = 1280, kHeight = 720;
const std::vector<std::wstring> kVideo{L"--base", L"1920x1080", L"--size", L"1280x720"};

std::vector<std::wstring> video_and(std::vector<std::wstring> more) {
    std::vector<std::wstring> all = kVideo;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

struct Rgb {
    int r, g, b;
};
// Bar i (0..7) of the program's colour bars, and the centre of bar i at 1280 wide.
constexpr Rgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
constexpr uint32_t bar_centre(int i) { return 160 * i + 80; }

// The YUY2 pack effect's formula on the CPU: Y0 U Y1 V of two equal pixels.
std::array<int, 4> packed(const Rgb& c) {
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    auto byte = [](double v) { return static_cast<int>(std::floor(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5)); };
    const double y = 16.0 / 255 + 0.182585882 * r + 0.614230588 * g + 0.062007059 * b;
    const double u = 128.0 / 255 - 0.100643725 * r - 0.338571953 * g + 0.439215686 * b;
    const double v = 128.0 / 255 + 0.439215686 * r - 0.398942157 * g - 0.040273529 * b;
    return {byte(y), byte(u), byte(y), byte(v)};
}

// The bytes of white, black and the primaries as Y/U/Y/V.
struct PackedColour {
    int bar;
    std::array<int, 4> bytes;
};
constexpr PackedColour kTable[] = {{0, {235, 128, 235, 128}},
                                   {7, {16, 128, 16, 128}},
                                   {5, {63, 102, 63, 240}},
                                   {3, {173, 42, 173, 26}},
                                   {6, {32, 240, 32, 118}}};

class ObsPluginViews : public ObsPlugin {
protected:
    std::wstring raw_file(const char* name) { return scratch_file(L"obs_plugin_views_", name, L".raw"); }
    // The capture tool's last sample of `device` in `format` at 1280x720,
    // after 6 s: the path opens OBS's texture only once a receiver comes,
    // which takes a second or more on a loaded machine.
    static ChildProcess capture_raw(const wchar_t* device, const wchar_t* format, const std::wstring& raw) {
        return ChildProcess::spawn(L"qz-capture.exe",
                                   {L"--device", device, L"--format", format, L"--size", L"1280x720", L"--fps", L"30",
                                    L"--seconds", L"6", L"--raw", raw},
                                   true);
    }
    // A pixel of an RGB32 sample (bottom-up rows) at image row y.
    static Rgb rgb32_at(const std::string& frame, uint32_t x, uint32_t y) {
        const size_t at = (size_t{kHeight - 1 - y} * kWidth + x) * 4;
        return {static_cast<uint8_t>(frame[at + 2]), static_cast<uint8_t>(frame[at + 1]),
                static_cast<uint8_t>(frame[at])};
    }
};

void expect_rgb(const Rgb& got, const Rgb& want, const std::string& where) {
    EXPECT_EQ(got.r, want.r) << where;
    EXPECT_EQ(got.g, want.g) << where;
    EXPECT_EQ(got.b, want.b) << where;
}

// The pack effect, compiled by the system's HLSL compiler in the stand-in,
// gives the formula's bytes for every bar, and the table's for white,
// black and the primaries (read straight from the camera's texture).
TEST_F(ObsPluginViews, PackEffectGivesTheFormulasBytes) {
    ChildProcess host = start_host(R"({"transport":"yuy2","target_mask":1,"auto_start":true})", 5, kVideo);
    FakeReceiver receiver(0, 3);
    ASSERT_TRUE(receiver.attach()) << host.read_stdout();
    std::mutex m;
    std::vector<uint8_t> frame;
    receiver.start([&](const qz::ChannelHeader&, const qz::SharedTexture::Memory& memory) {
        std::lock_guard lock(m);
        if (memory.data) frame.assign(memory.data, memory.data + memory.bytes());
    });
    ASSERT_TRUE(testkit::wait_until(
        [&] {
            std::lock_guard lock(m);
            return !frame.empty();
        },
        10000))
        << host.read_stdout();
    receiver.stop();
    const std::string log = finish(host);
    std::lock_guard lock(m);
    ASSERT_EQ(frame.size(), size_t{kWidth} * 2 * kHeight) << log;
    auto at = [&](int bar) {
        const size_t o = size_t{100} * kWidth * 2 + size_t{bar_centre(bar)} * 2;
        return std::array<int, 4>{frame[o], frame[o + 1], frame[o + 2], frame[o + 3]};
    };
    for (int bar = 0; bar < 8; ++bar) EXPECT_EQ(at(bar), packed(kBars[bar])) << "bar " << bar;
    for (const PackedColour& c : kTable) EXPECT_EQ(at(c.bar), c.bytes) << "bar " << c.bar;
    EXPECT_NE(log.find("instance=1 event=texture-created"), std::string::npos) << log;
}

// YUY2 to two cameras: the capture tool, through the camera filter, gets
// the colour bars within one code value of the table. A sample that is not
// the program at all (a light black bar: the camera's standby picture,
// which stands in while a loaded machine's path falls behind) is taken
// again, twice at most, while the stand-in still runs.
TEST_F(ObsPluginViews, Yuy2ToTwoCamerasCarriesTheColourBars) {
    ChildProcess host = start_host(R"({"transport":"yuy2","target_mask":3,"auto_start":true})", 36, kVideo);
    ASSERT_TRUE(wait_for_line(host, "Started transport=yuy2 target-mask=0x3", 20000)) << host.read_stdout();
    const wchar_t* devices[2] = {L"QZ RIVU", L"QZ RIVU 2"};
    const std::wstring raws[2] = {raw_file("yuy2_1"), raw_file("yuy2_2")};
    const auto at = [](int bar) { return size_t{100} * kWidth * 2 + size_t{bar_centre(bar)} * 2; };
    const auto is_program = [&](const std::string& frame) {
        return frame.size() == size_t{kWidth} * 2 * kHeight && static_cast<uint8_t>(frame[at(7)]) < 64;
    };
    std::string frames[2], outs[2];
    for (int attempt = 0; attempt < 3 && !(is_program(frames[0]) && is_program(frames[1])); ++attempt) {
        ChildProcess captures[2];
        for (int cam = 0; cam < 2; ++cam)
            if (!is_program(frames[cam])) captures[cam] = capture_raw(devices[cam], L"YUY2", raws[cam]);
        for (int cam = 0; cam < 2; ++cam) {
            if (!captures[cam].valid()) continue;
            outs[cam] = finish(captures[cam]);
            frames[cam] = read_file(raws[cam]);
        }
    }
    const std::string log = finish(host);
    for (int cam = 0; cam < 2; ++cam) {
        const std::string& frame = frames[cam];
        ASSERT_EQ(frame.size(), size_t{kWidth} * 2 * kHeight) << outs[cam] << log;
        for (const PackedColour& c : kTable) {
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(static_cast<uint8_t>(frame[at(c.bar) + k]), c.bytes[k], 1)
                    << "camera " << cam + 1 << " bar " << c.bar;
        }
    }
}

// RGB32: exact colours, the bars on top, the white | black strip below.
TEST_F(ObsPluginViews, Rgb32IsExactAndTheRightWayUp) {
    ChildProcess host = start_host(R"({"transport":"rgb32","target_mask":1,"auto_start":true})", 10, kVideo);
    ASSERT_TRUE(wait_for_line(host, "Started transport=rgb32", 20000)) << host.read_stdout();
    const std::wstring raw = raw_file("rgb32");
    ChildProcess capture = capture_raw(L"QZ RIVU", L"RGB32", raw);
    const std::string out = finish(capture);
    finish(host);
    const std::string frame = read_file(raw);
    ASSERT_EQ(frame.size(), size_t{kWidth} * 4 * kHeight) << out;
    for (int bar = 0; bar < 8; ++bar)
        expect_rgb(rgb32_at(frame, bar_centre(bar), 100), kBars[bar], "bar " + std::to_string(bar));
    expect_rgb(rgb32_at(frame, 320, 650), {255, 255, 255}, "bottom left");
    expect_rgb(rgb32_at(frame, 960, 650), {0, 0, 0}, "bottom right");
}

// One OBS publishes its program to camera 1 in RGB32 while another
// publishes scene "B" to camera 2 in NV12 through the view's own mix; a
// third shows source "Face" (4:3), pillarboxed into 160..1119 of 1280.
TEST_F(ObsPluginViews, ScenesAndSourcesReachTheirCameras) {
    // One after the other: both OBS read the same settings.json at load.
    ChildProcess program = start_host(R"({"transport":"rgb32","target_mask":1,"auto_start":true})", 12, kVideo);
    ASSERT_TRUE(wait_for_line(program, "Started transport=rgb32", 20000)) << program.read_stdout();
    ChildProcess scene =
        start_host(R"({"transport":"nv12","target_mask":2,"auto_start":true,"output_type":2,"output_source_name":"B"})",
                   12, kVideo);
    ASSERT_TRUE(wait_for_line(scene, "Started transport=nv12 target-mask=0x2", 20000)) << scene.read_stdout();
    EXPECT_NE(scene.read_stdout().find("[QZ RIVU Source] Started type=2 source='B'"), std::string::npos);
    const std::wstring raws[2] = {raw_file("program"), raw_file("scene")};
    ChildProcess first = capture_raw(L"QZ RIVU", L"RGB32", raws[0]);
    ChildProcess second = capture_raw(L"QZ RIVU 2", L"NV12", raws[1]);
    const std::string outs[2] = {finish(first), finish(second)};
    const std::string scene_log = finish(scene);
    finish(program);
    const std::string bars = read_file(raws[0]), green = read_file(raws[1]);
    ASSERT_EQ(bars.size(), size_t{kWidth} * 4 * kHeight) << outs[0];
    expect_rgb(rgb32_at(bars, bar_centre(5), 100), kBars[5], "camera 1 shows the program");
    ASSERT_EQ(green.size(), size_t{kWidth} * kHeight * 3 / 2) << outs[1] << scene_log;
    const size_t centre = size_t{360} * kWidth + 640;
    const size_t chroma = size_t{kWidth} * kHeight + size_t{180} * kWidth + 640;
    EXPECT_NEAR(static_cast<uint8_t>(green[centre]), 173, 1) << scene_log;
    EXPECT_NEAR(static_cast<uint8_t>(green[chroma]), 42, 1);
    EXPECT_NEAR(static_cast<uint8_t>(green[chroma + 1]), 26, 1);

    ChildProcess source = start_host(
        R"({"transport":"rgb32","target_mask":1,"auto_start":true,"output_type":3,"output_source_name":"Face"})", 11,
        kVideo);
    ASSERT_TRUE(wait_for_line(source, "Started transport=rgb32", 20000)) << source.read_stdout();
    const std::wstring raw = raw_file("source");
    ChildProcess third = capture_raw(L"QZ RIVU", L"RGB32", raw);
    const std::string out = finish(third);
    finish(source);
    const std::string face = read_file(raw);
    ASSERT_EQ(face.size(), size_t{kWidth} * 4 * kHeight) << out;
    const Rgb orange{255, 128, 0}, black{0, 0, 0};
    for (uint32_t y : {0u, 360u, 719u}) {
        expect_rgb(rgb32_at(face, 159, y), black, "x=159 y=" + std::to_string(y));
        expect_rgb(rgb32_at(face, 160, y), orange, "x=160 y=" + std::to_string(y));
        expect_rgb(rgb32_at(face, 1119, y), orange, "x=1119 y=" + std::to_string(y));
        expect_rgb(rgb32_at(face, 1120, y), black, "x=1120 y=" + std::to_string(y));
    }
}

// In studio mode the Preview view follows a switch of the preview scene
// with OBS's next frame.
TEST_F(ObsPluginViews, PreviewFollowsAPreviewSwitchWithinAFrame) {
    ChildProcess host = start_host(R"({"transport":"rgb32","target_mask":1,"auto_start":true,"output_type":1})", 7,
                                   video_and({L"--at", L"0", L"studio:on", L"--at", L"3", L"preview:B"}));
    FakeReceiver receiver(0, 1);
    ASSERT_TRUE(receiver.attach()) << host.read_stdout();
    std::mutex m;
    std::vector<std::pair<int64_t, bool>> frames;  // OBS frame time, green at the centre
    receiver.start([&](const qz::ChannelHeader& h, const qz::SharedTexture::Memory& memory) {
        if (!memory.data) return;
        const uint8_t* p = memory.data + size_t{360} * memory.rowBytes + 640 * 4;
        std::lock_guard lock(m);
        frames.emplace_back(h.frameTimestampNs, p[0] == 0 && p[1] == 255 && p[2] == 0);
    });
    ASSERT_TRUE(wait_for_line(host, "action preview:B", 15000)) << host.read_stdout();
    // Frames after the switch, as many as a loaded machine lets through in
    // the host's remaining seconds.
    testkit::wait_until(
        [&] {
            std::lock_guard lock(m);
            return std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.second; }) > 10;
        },
        3500);
    receiver.stop();
    const std::string log = finish(host);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex(R"(action preview:B at frame time (\d+))"))) << log;
    const int64_t switched = std::stoll(match[1]);
    std::lock_guard lock(m);
    size_t before = 0, after = 0;
    for (const auto& [t, green] : frames) {
        if (t > switched) {
            EXPECT_TRUE(green) << "frame at " << t << " after the switch at " << switched;
            ++after;
        } else {
            EXPECT_FALSE(green) << "frame at " << t;
            ++before;
        }
    }
    EXPECT_GT(before, 10u);
    EXPECT_GT(after, 10u);
}

// What ends a view's output: a scene-collection change, the removal of
// the scene or source shown. Both leave the headers Closed.
struct EndCase {
    const char* name;
    const char* json;
    std::vector<std::wstring> actions;
    const char* line;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ObsPluginViewEnds : public ObsPlugin, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ObsPluginViewEnds, CloseTheHeaders) {
    const EndCase& c = GetParam();
    ChildProcess host = start_host(c.json, 5, video_and(c.actions));
    ASSERT_TRUE(wait_for_line(host, "Started transport=", 20000)) << host.read_stdout();
    auto header = qz::ChannelHeaderMapping::open(1, 0, qz::ChannelHeaderMapping::Access::ReadOnly);
    ASSERT_TRUE(header.valid());
    ASSERT_TRUE(wait_for_line(host, "Stopped transport=", 10000)) << host.read_stdout();
    const qz::ChannelHeader h = qz::copy_channel_header(header.view());
    EXPECT_EQ(h.state, static_cast<int32_t>(qz::ChannelState::Closed));
    EXPECT_EQ(h.producerPid, 0u);
    const std::string log = finish(host);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ObsPluginViewEnds,
    ::testing::Values(
        EndCase{"scene_collection_change",
                R"({"transport":"rgb32","target_mask":1,"auto_start":true,"output_type":2,"output_source_name":"B"})",
                {L"--at", L"1", L"collection-change"},
                "action collection-change"},
        EndCase{
            "source_removed",
            R"({"transport":"rgb32","target_mask":1,"auto_start":true,"output_type":3,"output_source_name":"Face"})",
            {L"--at", L"1", L"remove:Face"},
            "[QZ RIVU Source] 'Face' was removed: the output stops"}),
    [](const auto& info) { return std::string(info.param.name); });

// A receiver that keeps the texture: the producer never waits for it; the
// 120th miss in a row drops the texture ("stalled-mutex") and the next
// frame makes a new one.
TEST_F(ObsPluginViews, AHeldTextureStallsThenANewGenerationComes) {
    ChildProcess host = start_host(R"({"transport":"rgb32","target_mask":1,"auto_start":true})", 12, kVideo);
    FakeReceiver receiver(0, 1);
    ASSERT_TRUE(receiver.attach()) << host.read_stdout();
    receiver.start();
    ASSERT_TRUE(testkit::wait_until([&] { return receiver.frames_taken() > 3; }, 10000)) << host.read_stdout();
    const qz::ChannelHeader before = receiver.header();
    receiver.stall();
    ASSERT_TRUE(wait_for_line(host, "instance=1 event=stalled-mutex", 8000)) << host.read_stdout();
    EXPECT_TRUE(testkit::wait_until(
        [&] {
            const qz::ChannelHeader h = receiver.header();
            return h.generation > before.generation && h.sharedHandle != 0 &&
                   h.state == static_cast<int32_t>(qz::ChannelState::Live);
        },
        3000))
        << host.read_stdout();
    EXPECT_GE(receiver.header().mutexMisses, before.mutexMisses + 120);
    receiver.stop();
    const std::string log = finish(host);
    EXPECT_NE(log.find("event=stalled-mutex hr=0x00000102"), std::string::npos) << log;
}

// An HDR canvas (half floats) reaches the cameras clipped to 8 bits: said
// once per session.
TEST_F(ObsPluginViews, AHalfFloatCanvasIsSaidOnce) {
    ChildProcess host = start_host(R"({"transport":"rgb32","target_mask":1,"auto_start":true})", 4,
                                   video_and({L"--colorspace", L"2100pq"}));
    FakeReceiver receiver(0, 1);
    ASSERT_TRUE(receiver.attach()) << host.read_stdout();
    receiver.start();
    ASSERT_TRUE(testkit::wait_until([&] { return receiver.frames_taken() > 30; }, 10000)) << host.read_stdout();
    receiver.stop();
    const std::string log = finish(host);
    EXPECT_EQ(count_of(log, "[DShow Control] OBS renders in RGBA16F"), 1u) << log;
}

}  // namespace
