// Playback through the control host under Wine, driven through the line
// protocol as the manager drives it: "saveConfig", "start", snapshots and
// "stop", with the native library's media session behind the worker.
#include "controlhost/json/json_document.h"
#include "native/channel/instance_settings.h"
#include "native/channel/win_handle.h"
#include "testkit/control_host_session.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace
