// Playback through the control host under Wine, driven through the line
// protocol as the manager drives it: "saveConfig", "start", snapshots and
// "stop", with the native library's media session behind the worker. A
// receiver here is this test: it marks the camera received from (its
// "ActiveGraphs" event) and reads the frame from the camera's shared
// texture as the camera filter does; or the capture tool through the
// registered camera filter.
#include "controlhost/json/json_document.h"
#include "controlhost/main/tests/frame_taker.h"
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/settings/instance_settings.h"
#include "channel/object_names.h"
#include "channel/win32/win_handle.h"
#include "native/session/tests/media_test_support.h"
#include "native/tools/tests/tool_test_support.h"
#include "native/video/bgra_converter.h"
#include "native/video/tests/video_fixture.h"
#include "native/video/video_decoder.h"
#include "testkit/child_process.h"
#include "testkit/control_host_session.h"
#include "testkit/file_bytes.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::control::Json;
using qz::control::test::FrameTaker;
using qz::control::test::Receiver;
using testkit::ControlHostSession;

std::string utf8(const std::wstring& w) {
    std::string out(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), out.data(), int(out.size()), nullptr, nullptr);
    return out;
}

using testkit::read_bytes;
using testkit::write_bytes;

// A 64 x 36 picture of one colour as a 24-bit BMP file.
void write_bmp(const std::wstring& path, uint8_t r, uint8_t g, uint8_t b) {
    constexpr int w = 64, h = 36, row = w * 3;
    std::string f(54 + row * h, '\0');
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) f[at + k] = char(v >> (8 * k));
    };
    f[0] = 'B', f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    f[26] = 1, f[28] = 24;
    for (size_t p = 54; p < f.size(); p += 3) f[p] = char(b), f[p + 1] = char(g), f[p + 2] = char(r);
    write_bytes(path, f);
}

qz::ChannelHeaderMapping header_mapping(uint32_t camera) {
    return qz::ChannelHeaderMapping::open(uint32_t(qz::ChannelFormat::RGB32), camera,
                                          qz::ChannelHeaderMapping::Access::ReadOnly);
}

// The "file <name>" lines of a playback log, in order.
std::vector<std::string> played_files(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" file ");
        if (at != std::string::npos) out.push_back(line.substr(at + 6));
    }
    return out;
}

// The Unix milliseconds of the first log line that ends with `text`, or -1.
int64_t logged_at(const std::string& log, const std::string& text) {
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
            return std::stoll(line.substr(0, line.find(' ')));
    }
    return -1;
}

// The points of `f` whose colour is not within `tolerance` of the one
// given, as "x,y " each; empty when all match.
std::string mismatches(const qz::BgraImage& f, std::initializer_list<std::pair<POINT, qz::test::Rgba>> points,
                       int tolerance = 2) {
    std::string out;
    for (const auto& [p, want] : points) {
        const auto got = qz::test::pixel_at(f.pixels.data(), f.pitch(), p.x, p.y);
        if (!qz::test::close_to(got, want, tolerance)) out += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
    }
    return out;
}

// quad.png (64 x 48: red, green / blue, white) on 1920 x 1080: 1440 x 1080
// between black bars.
std::string quad_mismatches(const qz::BgraImage& f, int tolerance = 2) {
    using namespace qz::test;
    return mismatches(f,
                      {{{600, 270}, kRed},
                       {{1320, 270}, kGreen},
                       {{600, 810}, kBlue},
                       {{1320, 810}, kWhite},
                       {{100, 540}, kBlack},
                       {{1820, 540}, kBlack}},
                      tolerance);
}

// The last frame of `seconds` captured from "QZ RIVU" at 1920 x 1080 by the
// capture tool, through the registered camera filter.
std::optional<qz::BgraImage> capture(const wchar_t* format, const wchar_t* seconds = L"2") {
    const std::wstring png = testkit::executable_dir() + L"controlhost_capture_" + format + L".png";
    DeleteFileW(png.c_str());
    testkit::ChildProcess shot = testkit::ChildProcess::spawn(
        L"qz-capture.exe",
        {L"--device", L"QZ RIVU", L"--format", format, L"--size", L"1920x1080", L"--seconds", seconds, L"--png", png});
    if (!shot.wait(60000) || shot.exit_code() != 0) return std::nullopt;
    return qz::test::decode_picture_file(png);
}

// A 1920 x 1080 frame as the means of its 20 x 20 blocks (96 x 54, three
// colours each), for telling the frames of a clip apart.
constexpr int kBlock = 20;
std::vector<int> thumbnail(const uint8_t* bgra, size_t pitch) {
    constexpr int w = 1920 / kBlock, h = 1080 / kBlock;
    std::vector<int> t(w * h * 3);
    for (int y = 0; y < 1080; ++y) {
        const uint8_t* row = bgra + size_t(y) * pitch;
        int* out = t.data() + (y / kBlock) * w * 3;
        for (int x = 0; x < 1920; ++x)
            for (int c = 0; c < 3; ++c) out[(x / kBlock) * 3 + c] += row[x * 4 + c];
    }
    for (int& v : t) v /= kBlock * kBlock;
    return t;
}

// The thumbnails of every frame of a 1920 x 1080 clip, in display order.
std::vector<std::vector<int>> clip_thumbnails(const char* name) {
    qz::VideoDecoder decoder(qz::open_video(qz::test::video_fixture(name)), {});
    qz::BgraConverter converter;
    std::vector<uint8_t> bgra(size_t(1920) * 1080 * 4);
    std::vector<std::vector<int>> out;
    for (int guard = 0; guard < 10000; ++guard) {
        const qz::VideoFrameInfo info = decoder.next();
        if (info.endOfStream) break;
        if (!info.hasFrame) continue;
        const qz::DecodedFrame f = decoder.take_current();
        converter.convert(*f.frame, f.check, bgra.data(), 1920 * 4, 1920, 1080);
        out.push_back(thumbnail(bgra.data(), 1920 * 4));
    }
    return out;
}

// The index of the clip frame `f` shows, and the mean difference per
// colour from it.
std::pair<int, double> identify(const qz::BgraImage& f, const std::vector<std::vector<int>>& clip) {
    const std::vector<int> t = thumbnail(f.pixels.data(), f.pitch());
    int best = -1;
    long long bestSum = 0;
    for (size_t k = 0; k < clip.size(); ++k) {
        long long sum = 0;
        for (size_t i = 0; i < t.size(); ++i) sum += std::abs(t[i] - clip[k][i]);
        if (best < 0 || sum < bestSum) best = int(k), bestSum = sum;
    }
    return {best, double(bestSum) / double(t.size())};
}

int64_t unix_ms() {
    FILETIME t;
    GetSystemTimePreciseAsFileTime(&t);
    return int64_t(((uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) - 116444736000000000ull) / 10'000);
}

class ControlHostPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, qz::kSettingsKey, KEY_WOW64_64KEY, 0);  // one camera, enabled
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        root_ = std::wstring(temp) + L"qzplay-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter);
        std::filesystem::create_directories(std::filesystem::path(root_ + L"\\media"));
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(root_), ec);
    }

    ControlHostSession::Options options() const {
        ControlHostSession::Options o;
        o.localAppData = root_;
        return o;
    }

    std::wstring media(const std::wstring& name) const { return root_ + L"\\media\\" + name; }
    std::wstring log_file(int camera) const {
        return root_ + L"\\QZLAB\\QZVCAM\\logs\\file-input-" + std::to_wstring(camera) + L".log";
    }

    // {"op":"saveConfig",...} for slot 0 with the path and mode given.
    static std::string save(const std::wstring& path, int mode = 0, int imageSeconds = 5) {
        Json config = {{"fps", 30},          {"height", 1080}, {"imageSeconds", imageSeconds},
                       {"mode", mode},       {"offsetX", 0},   {"offsetY", 0},
                       {"path", utf8(path)}, {"rotation", 0},  {"width", 1920}};
        return Json{{"op", "saveConfig"}, {"slot", 0}, {"config", config}}.dump();
    }

    static Json state_of(ControlHostSession& host) {
        const Json reply = Json::parse(host.request(R"({"op":"snapshot"})"));
        EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
        return reply.value("state", Json::object());
    }
    static Json media_of(ControlHostSession& host, int slot = 0) { return state_of(host)["slots"][slot]["media"]; }

    // Waits until the slot's status satisfies `condition`; the last status.
    template <class F>
    static Json wait_media(ControlHostSession& host, F condition, DWORD ms = 20000, int slot = 0) {
        Json m;
        testkit::wait_until([&] { return condition(m = media_of(host, slot)); }, ms, 20);
        return m;
    }

    std::wstring root_;
};

TEST_F(ControlHostPlayback, AWorkerThatEndsByItselfLeavesItsStatusAndLog) {
    write_bytes(media(L"broken.png"), "not a picture at all");
    ControlHostSession host(options());
    ASSERT_EQ(host.request(save(media(L"broken.png"))).substr(0, 10), R"({"config":)");
    EXPECT_EQ(host.request(R"({"op":"start","slot":0})"), R"({"ok":true})");
    Json state;
    ASSERT_TRUE(testkit::wait_until([&] { return !(state = state_of(host))["mediaRunning"].get<bool>(); }, 20000, 20));
    const Json m = state["slots"][0]["media"];
    EXPECT_EQ(m["running"], false);
    EXPECT_EQ(m["stopping"], false);
    EXPECT_NE(m["message"], "") << "why it ended: the native library's text";
    EXPECT_EQ(state["slots"][0]["producer"], false) << "the camera was never claimed";
    EXPECT_NE(read_bytes(log_file(1)).find(" worker stopped\n"), std::string::npos);
    EXPECT_EQ(host.request(R"({"op":"start","slot":0})"), R"({"ok":true})") << "the slot is free again";
    host.close_input();
    ASSERT_TRUE(host.wait_exit(20000));
    EXPECT_EQ(host.exit_code(), 0u);
}

TEST_F(ControlHostPlayback, PictureWaitsForAReceiverPlaysAtItsRateAndFollowsATransform) {
    using qz::test::kBlue;
    using qz::test::kGreen;
    using qz::test::kRed;
    using qz::test::kWhite;
    ControlHostSession host(options());
    ASSERT_EQ(host.request(save(qz::test::picture_fixture(L"quad.png"), 0, 3600)).substr(0, 10), R"({"config":)");
    ASSERT_EQ(host.request(R"({"op":"start","slot":0})"), R"({"ok":true})");

    // Nobody receives: the camera is claimed, nothing is published.
    Json m = wait_media(host, [](const Json& s) { return s["waiting"] == true; });
    ASSERT_EQ(m["waiting"], true) << m.dump();
    const auto held = header_mapping(0);  // keeps the header to look at after the end
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(m["running"], true);
    EXPECT_EQ(m["frames"], 0);
    EXPECT_EQ(state_of(host)["slots"][0]["busy"], true);

    {
        FrameTaker receiver(0);
        m = wait_media(host, [](const Json& s) { return s["frames"].get<uint64_t>() >= 10; });
        const auto t0 = GetTickCount64();
        const uint64_t f0 = m["frames"].get<uint64_t>();
        Sleep(3000);
        m = media_of(host);
        const double rate = double(m["frames"].get<uint64_t>() - f0) * 1000.0 / double(GetTickCount64() - t0);
        EXPECT_NEAR(rate, 30.0, 3.0) << "frames a second";
        EXPECT_EQ(m["waiting"], false);
        EXPECT_EQ(m["file"], "quad.png");
        EXPECT_EQ(m["decoder"], "静态图片 · GPU 共享纹理");
        EXPECT_EQ(m["decoded"], 1);
        EXPECT_EQ(m["hasPlacement"], true);

        const auto header = qz::test::rgb32_header(0);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->producerKind, 255u);
        EXPECT_EQ(std::string(header->producerName), "QZ RIVU file input");
        EXPECT_EQ(header->width, 1920u);
        EXPECT_EQ(header->height, 1080u);
        EXPECT_EQ(qz::header_state(*header), qz::ChannelState::Live);

        std::optional<qz::BgraImage> frame = receiver.next_frame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(quad_mismatches(*frame), "");

        // A transform while it plays: turned half round at the next tick.
        ASSERT_EQ(host.request(R"({"op":"transform","slot":0,"rotation":180,"x":0,"y":0})").substr(0, 10),
                  R"({"config":)");
        m = wait_media(
            host, [](const Json& s) { return s["appliedRotation"] == 180; }, 5000);
        EXPECT_EQ(m["appliedRotation"], 180);
        EXPECT_EQ(m["decoded"], 1) << "drawn again without opening the file again";
        ASSERT_TRUE(testkit::wait_until(
            [&] {
                return (frame = receiver.next_frame()) && mismatches(*frame, {{{600, 270}, kWhite}}).empty();
            },
            5000));
        EXPECT_EQ(mismatches(*frame, {{{1320, 810}, kRed}, {{600, 810}, kGreen}, {{1320, 270}, kBlue}}), "");
    }

    // The receiver gone: paused, the camera still claimed.
    m = wait_media(
        host, [](const Json& s) { return s["waiting"] == true; }, 5000);
    ASSERT_EQ(m["waiting"], true);
    const uint64_t paused = m["frames"].get<uint64_t>();
    Sleep(500);
    EXPECT_EQ(media_of(host)["frames"], paused);
    {
        Receiver back(0);
        m = wait_media(
            host, [&](const Json& s) { return s["frames"].get<uint64_t>() > paused + 5; }, 5000);
        EXPECT_EQ(m["waiting"], false);
    }
    const std::string log = read_bytes(log_file(1));
    EXPECT_NE(log.find(" consumers=0 playback=paused lease=retained\n"), std::string::npos);
    EXPECT_NE(log.find(" playback resumed or stopped\n"), std::string::npos);

    EXPECT_EQ(host.request(R"({"op":"stop","slot":0})"), R"({"ok":true})");
    m = wait_media(host, [](const Json& s) { return s["running"] == false; });
    EXPECT_EQ(m["message"], "已停止文件输入");
    EXPECT_EQ(m["stopping"], false);
    EXPECT_EQ(qz::header_state(qz::copy_channel_header(held.view())), qz::ChannelState::Closed);
}

TEST_F(ControlHostPlayback, FolderPlaysInNaturalOrderTakesCopiesAndWaitsForAGoneFolder) {
    const std::wstring folder = media(L"show");
    CreateDirectoryW(folder.c_str(), nullptr);
    write_bmp(folder + L"\\a10.bmp", 0, 0, 255);
    write_bmp(folder + L"\\A2.bmp", 0, 255, 0);
    write_bmp(folder + L"\\a1.bmp", 255, 0, 0);
    write_bytes(folder + L"\\notes.txt", "not media");
    CreateDirectoryW((folder + L"\\sub.bmp").c_str(), nullptr);  // a folder is never played
    Receiver receiver(0);
    ControlHostSession host(options());
    ASSERT_EQ(host.request(save(folder, 1, 1)).substr(0, 10), R"({"config":)");
    ASSERT_EQ(host.request(R"({"op":"start","slot":0})"), R"({"ok":true})");

    ASSERT_TRUE(testkit::wait_until([&] { return played_files(read_bytes(log_file(1))).size() >= 4; }, 20000, 50));
    std::vector<std::string> played = played_files(read_bytes(log_file(1)));
    EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + 4),
              (std::vector<std::string>{"a1.bmp", "A2.bmp", "a10.bmp", "a1.bmp"}));

    // A file copied in plays once two rescans 2 s apart saw it unchanged.
    const int64_t copied = unix_ms();
    write_bmp(folder + L"\\a3.bmp", 255, 255, 255);
    ASSERT_TRUE(
        testkit::wait_until([&] { return logged_at(read_bytes(log_file(1)), " file a3.bmp") >= 0; }, 15000, 50));
    EXPECT_GE(logged_at(read_bytes(log_file(1)), " file a3.bmp") - copied, 1900) << "not before a second rescan";
    played = played_files(read_bytes(log_file(1)));
    const auto at = std::find(played.begin(), played.end(), "a3.bmp");
    ASSERT_NE(at, played.begin());
    EXPECT_EQ(*(at - 1), "A2.bmp") << "in its place in the order";

    // The folder deleted: offline, still running, until it comes back. A
    // picture the worker has open at that moment cannot be deleted yet.
    ASSERT_TRUE(testkit::wait_until(
        [&] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(folder), ec);
            return !std::filesystem::exists(std::filesystem::path(folder), ec);
        },
        5000, 20));
    Json m = wait_media(
        host,
        [](const Json& s) { return s["offline"] == true && s["notice"] == "文件夹不存在或无法读取，请重新选择。"; },
        10000);
    EXPECT_EQ(m["offline"], true);
    EXPECT_EQ(m["running"], true);
    EXPECT_EQ(m["message"], "暂无可用素材，等待文件夹更新…");
    EXPECT_EQ(m["notice"], "文件夹不存在或无法读取，请重新选择。");
    CreateDirectoryW(folder.c_str(), nullptr);
    write_bmp(folder + L"\\b.bmp", 255, 0, 255);
    m = wait_media(
        host, [](const Json& s) { return s["file"] == "b.bmp" && s["hasPlacement"] == true; }, 15000);
    EXPECT_EQ(m["file"], "b.bmp");
    EXPECT_EQ(m["offline"], false);
    EXPECT_EQ(m["notice"], "");
    EXPECT_EQ(state_of(host)["slots"][0]["config"]["mode"], 1);
    played = played_files(read_bytes(log_file(1)));
    EXPECT_EQ(std::count(played.begin(), played.end(), "sub.bmp"), 0);
}

TEST_F(ControlHostPlayback, DisablingTheCameraEndsItsWorkerAndClosingTheInputStopsEveryWorker) {
    // Two cameras enabled (no capture device registration is needed to publish).
    qz::UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, qz::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    const auto set = [&](const wchar_t* name, DWORD value) {
        RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    };
    set(L"InstanceCount", 3);
    set(L"EnabledMask", 7);
    set(L"VisibleMask", 7);
    ControlHostSession host(options());
    const std::wstring picture = qz::test::picture_fixture(L"quad.png");
    for (int slot : {0, 1, 2}) {
        Json request = Json::parse(save(picture));
        request["slot"] = slot;
        ASSERT_EQ(host.request(request.dump()).substr(0, 10), R"({"config":)");
        ASSERT_EQ(host.request(R"({"op":"start","slot":)" + std::to_string(slot) + "}"), R"({"ok":true})");
    }
    for (int slot : {0, 1, 2})
        EXPECT_EQ(wait_media(
                      host, [](const Json& s) { return s["waiting"] == true; }, 20000, slot)["waiting"],
                  true);
    const auto third = header_mapping(2);
    ASSERT_TRUE(third.valid());

    set(L"EnabledMask", 3);  // camera 3 disabled while it plays
    const Json ended = wait_media(
        host, [](const Json& s) { return s["running"] == false; }, 5000, 2);
    EXPECT_EQ(ended["message"], "摄像头实例已停用，请先在管理器中启用。");
    EXPECT_EQ(qz::header_state(qz::copy_channel_header(third.view())), qz::ChannelState::Idle) << "not marked stopped";

    // The end of input stops both others; the host ends once they ended.
    host.close_input();
    ASSERT_TRUE(host.wait_exit(20000));
    EXPECT_EQ(host.exit_code(), 0u);
    for (int camera : {1, 2, 3}) {
        const std::string log = read_bytes(log_file(camera));
        EXPECT_NE(log.find(" worker stopped\n"), std::string::npos) << camera;
    }
}

// What a capture application receives, with the camera filter registered
// (and COM for reading its PNGs).
class ControlHostCapture : public ControlHostPlayback {
protected:
    void SetUp() override {
        ControlHostPlayback::SetUp();
        ASSERT_EQ(qz::tool_test::regsvr32(), 0u);
    }
    void TearDown() override {
        qz::tool_test::regsvr32(true);
        ControlHostPlayback::TearDown();
    }

    const qz::ComApartment com_ = qz::initialize_com();
};

// A picture into camera 1 as the capture tool receives it, in RGB32 (read
// back as published) and in NV12 (converted, limited-range BT.709 with
// 4:2:0 chroma).
TEST_F(ControlHostCapture, PictureInRgb32AndNv12) {
    ControlHostSession host(options());
    ASSERT_EQ(host.request(save(qz::test::picture_fixture(L"quad.png"), 0, 3600)).substr(0, 10), R"({"config":)");
    ASSERT_EQ(host.request(R"({"op":"start","slot":0})"), R"({"ok":true})");
    ASSERT_EQ(wait_media(host, [](const Json& s) { return s["waiting"] == true; })["waiting"], true);
    for (const auto& [format, tolerance] : {std::pair{L"RGB32", 8}, std::pair{L"NV12", 16}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(format)));
        const std::optional<qz::BgraImage> f = capture(format);
        ASSERT_TRUE(f) << "the capture tool failed";
        ASSERT_EQ(f->width, 1920u);
        EXPECT_EQ(quad_mismatches(*f, tolerance), "");
    }
    EXPECT_GT(media_of(host)["frames"].get<uint64_t>(), 0u);
    EXPECT_EQ(host.request(R"({"op":"stop","slot":0})"), R"({"ok":true})");
}

// The 1080p30 clip with a frame counter, looped into camera 1: the frames
// two captures show, told apart against the clip's own decoded frames,
// lie as many frames apart as the clip's 30 fps gives for the time between
// them (a receiver stays present, so playback never pauses meanwhile).
TEST_F(ControlHostCapture, VideoFramesAdvanceAtTheClipsRate) {
    const std::vector<std::vector<int>> clip = clip_thumbnails("counter-1080p30.mp4");
    ASSERT_EQ(clip.size(), 300u);
    const std::u16string path = qz::test::video_fixture("counter-1080p30.mp4");
    Receiver present(0);
    ControlHostSession host(options());
    ASSERT_EQ(host.request(save(std::wstring(path.begin(), path.end()))).substr(0, 10), R"({"config":)");
    ASSERT_EQ(host.request(R"({"op":"start","slot":0})"), R"({"ok":true})");
    ASSERT_EQ(wait_media(host, [](const Json& s) { return s["decoded"].get<uint64_t>() >= 10; })["running"], true);

    const auto shot = [&] {
        std::optional<qz::BgraImage> f = capture(L"RGB32");
        const ULONGLONG at = GetTickCount64();  // the last frame came just before the tool ended
        EXPECT_TRUE(f) << "the capture tool failed";
        if (!f) return std::pair{-1, ULONGLONG{0}};
        const auto [index, difference] = identify(*f, clip);
        EXPECT_LT(difference, 6.0) << "frame " << index << " is not a frame of the clip";
        return std::pair{index, at};
    };
    const auto [first, firstAt] = shot();
    Sleep(1500);
    const auto [second, secondAt] = shot();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const int advanced = (second - first + 300) % 300;  // the clip loops every 10 s
    const double rate = advanced * 1000.0 / double(secondAt - firstAt);
    EXPECT_NEAR(rate, 30.0, 7.5) << "frames " << first << " and " << second << " " << (secondAt - firstAt)
                                 << " ms apart";
    const Json m = media_of(host);
    EXPECT_EQ(m["decoder"], "FFmpeg · 软件解码 · SDR 色彩转换");
    EXPECT_EQ(m["file"], "counter-1080p30.mp4");
    EXPECT_EQ(host.request(R"({"op":"stop","slot":0})"), R"({"ok":true})");
}

}  // namespace
