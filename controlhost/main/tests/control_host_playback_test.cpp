// Playback through the control host under Wine, driven through the line
// protocol as the manager drives it: "saveConfig", "start", snapshots and
// "stop", with the native library's media session behind the worker. A
// receiver here is this test: it marks the camera received from (its
// "ActiveGraphs" event) and reads the frame from the camera's shared
// texture as the camera filter does.
#include "controlhost/json/json_document.h"
#include "native/channel/channel_header_mapping.h"
#include "native/channel/channel_header_reader.h"
#include "native/channel/d3d_adapter.h"
#include "native/channel/shared_texture.h"
#include "native/channel/instance_settings.h"
#include "native/channel/object_names.h"
#include "native/channel/win_handle.h"
#include "native/media/tests/media_test_support.h"
#include "testkit/control_host_session.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::control::Json;
using testkit::ControlHostSession;

std::string utf8(const std::wstring& w) {
    std::string out(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), out.data(), int(out.size()), nullptr, nullptr);
    return out;
}

std::string read_bytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << bytes;
}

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

// Whoever holds this receives from the camera, as far as the file input's
// consumer test can tell.
class Receiver {
public:
    explicit Receiver(uint32_t camera)
        : marker_(CreateEventW(nullptr, TRUE, FALSE, qz::active_graphs_name(camera).c_str())) {}
    explicit operator bool() const { return bool(marker_); }

private:
    qz::UniqueHandle marker_;
};

// A receiver that takes every frame from the camera's shared texture (key
// 1, then back with key 0), as the camera filter's read-back does, so that
// each publish finds the texture free; on request it keeps a copy of the
// next frame it takes.
class FrameTaker {
public:
    explicit FrameTaker(uint32_t camera) : camera_(camera), marker_(camera), thread_([this] { run(); }) {}
    ~FrameTaker() {
        stop_ = true;
        thread_.join();
    }

    // A copy of a frame taken from now on, or none within `ms`.
    std::optional<qz::BgraImage> next_frame(DWORD ms = 5000) {
        {
            const std::lock_guard lock(mutex_);
            frame_.reset();
            want_ = true;
        }
        std::optional<qz::BgraImage> out;
        testkit::wait_until(
            [&] {
                const std::lock_guard lock(mutex_);
                if (frame_) out = std::move(frame_);
                return out.has_value();
            },
            ms, 5);
        return out;
    }

private:
    void run() {
        qz::AdapterDevice device;
        std::unique_ptr<qz::SharedTexture> texture;
        Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
        uint32_t handle = 0;
        while (!stop_) {
            const auto h = qz::test::rgb32_header(camera_);
            if (h && qz::header_carries_frames(*h, uint32_t(qz::ChannelFormat::RGB32), camera_)) {
                if (h->sharedHandle != handle) {
                    if (!device.device)
                        device = qz::create_device_on_adapter(LUID{h->adapterLuidLow, h->adapterLuidHigh});
                    texture =
                        device.device ? qz::SharedTexture::open(device.device.Get(), h->sharedHandle).texture : nullptr;
                    handle = texture ? h->sharedHandle : 0;
                    staging.Reset();
                    if (texture) {
                        D3D11_TEXTURE2D_DESC d = texture->desc();
                        d.Usage = D3D11_USAGE_STAGING;
                        d.BindFlags = 0;
                        d.MiscFlags = 0;
                        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
                        device.device->CreateTexture2D(&d, nullptr, &staging);
                    }
                }
                if (texture && texture->acquire(1).status == qz::SyncStatus::Acquired) {
                    const bool copy =
                        want_ && staging && SUCCEEDED(texture->copy_to(device.context.Get(), staging.Get()));
                    texture->release(0);
                    if (copy) keep(device.context.Get(), staging.Get());
                }
            }
            Sleep(2);
        }
    }

    void keep(ID3D11DeviceContext* context, ID3D11Texture2D* staging) {
        D3D11_TEXTURE2D_DESC d;
        staging->GetDesc(&d);
        D3D11_MAPPED_SUBRESOURCE m{};
        if (FAILED(context->Map(staging, 0, D3D11_MAP_READ, 0, &m))) return;
        qz::BgraImage f(d.Width, d.Height);
        for (uint32_t y = 0; y < f.height; ++y)
            std::memcpy(f.row(y), static_cast<const uint8_t*>(m.pData) + size_t(y) * m.RowPitch, f.pitch());
        context->Unmap(staging, 0);
        const std::lock_guard lock(mutex_);
        frame_ = std::move(f);
        want_ = false;
    }

    const uint32_t camera_;
    Receiver marker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> want_{false};
    std::mutex mutex_;
    std::optional<qz::BgraImage> frame_;
    std::thread thread_;
};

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
    using qz::test::kBlack;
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

        // 64 x 48 on 1920 x 1080: 1440 x 1080 between black bars.
        const auto probe = [](const qz::BgraImage& f, std::initializer_list<std::pair<POINT, qz::test::Rgba>> points) {
            std::string out;
            for (const auto& [p, want] : points) {
                const auto got = qz::test::pixel_at(f.pixels.data(), f.pitch(), p.x, p.y);
                if (!qz::test::close_to(got, want, 2)) out += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
            }
            return out;
        };
        std::optional<qz::BgraImage> frame = receiver.next_frame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(probe(*frame, {{{600, 270}, kRed},
                                 {{1320, 270}, kGreen},
                                 {{600, 810}, kBlue},
                                 {{1320, 810}, kWhite},
                                 {{100, 540}, kBlack},
                                 {{1820, 540}, kBlack}}),
                  "");

        // A transform while it plays: turned half round at the next tick.
        ASSERT_EQ(host.request(R"({"op":"transform","slot":0,"rotation":180,"x":0,"y":0})").substr(0, 10),
                  R"({"config":)");
        m = wait_media(
            host, [](const Json& s) { return s["appliedRotation"] == 180; }, 5000);
        EXPECT_EQ(m["appliedRotation"], 180);
        EXPECT_EQ(m["decoded"], 1) << "drawn again without opening the file again";
        ASSERT_TRUE(testkit::wait_until(
            [&] {
                return (frame = receiver.next_frame()) && probe(*frame, {{{600, 270}, kWhite}}).empty();
            },
            5000));
        EXPECT_EQ(probe(*frame, {{{1320, 810}, kRed}, {{600, 810}, kGreen}, {{1320, 270}, kBlue}}), "");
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

    // The folder deleted: offline, still running, until it comes back.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(folder), ec);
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

}  // namespace
