// QZVCAMControlHost.exe started as the manager starts it, with its own
// LOCALAPPDATA: exit codes, the line protocol through the pipes, the
// settings file across restarts and damage, and the file dialog.
#include "channel/settings/instance_settings.h"
#include "channel/win32/win_handle.h"
#include "testkit/control_host_session.h"
#include "testkit/dialog_presser.h"
#include "testkit/file_bytes.h"
#include "testkit/owner_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using testkit::ControlHostSession;
using testkit::OwnerWindow;

// Two calls: the first returns the UTF-8 byte count that sizes the string, the second fills it.
// The length is passed explicitly, so no terminator is counted or stored; an empty input gives n =
// 0 and an empty result.
std::string narrow(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// "C:\x\y" as a JSON string body: backslashes doubled.
std::string json_path(const std::wstring& path) {
    std::string out;
    for (char c : narrow(path)) {
        if (c == '\\')
            out += "\\\\";
        else
            out.push_back(c);
    }
    return out;
}

// The form in which the host returns and stores a media path: C:\x\a.png becomes C:/x/a.png. It
// holds no backslash, so it goes into expected JSON without `json_path`.
std::string slashed(const std::wstring& path) {
    std::string out = narrow(path);
    for (auto& c : out)
        if (c == '\\') c = '/';
    return out;
}

using testkit::read_bytes;
using testkit::write_bytes;

// The reply to a refused request, compared byte for byte, so the key order counts. `text` is
// inserted unescaped and must hold no quote or backslash.
std::string error(const std::string& text) { return R"({"error":")" + text + R"(","ok":false})"; }

// A whole reply line, while the three constants below are bare texts: those appear both inside an
// error reply and as "configError" in a snapshot.
const std::string kFormat = error("请求格式无效。");
const std::string kDamaged = "媒体配置损坏，未覆盖原文件。";
const std::string kReadFailed = "媒体配置读取失败，请保留原文件并检查访问权限。";
const std::string kSaveFailed = "配置未能保存，请检查用户目录权限并重试。当前更改只保留在内存中。";

std::string config_json(const std::string& path, int rotation = 0, int x = 0, int y = 0) {
    return R"({"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":)" + std::to_string(x) + R"(,"offsetY":)" +
           std::to_string(y) + R"(,"path":")" + path + R"(","rotation":)" + std::to_string(rotation) +
           R"(,"width":1920})";
}

class ControlHostProcess : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        root_ =
            std::wstring(temp) + L"qzch-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        CreateDirectoryW(root_.c_str(), nullptr);
        media_ = root_ + L"\\media";
        CreateDirectoryW(media_.c_str(), nullptr);
        picture_ = media_ + L"\\a.png";
        write_bytes(picture_, "not decoded by these tests");
        write_bytes(media_ + L"\\b.png", "another");
        set_camera_settings();
    }

    void TearDown() override {
        // The camera settings are machine-wide, unlike the folder under `root_`; left in place
        // they would reach whatever test runs next.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, qz::kSettingsKey, KEY_WOW64_64KEY, 0);
        remove_tree(root_);
    }

    static void remove_tree(const std::wstring& dir) {
        WIN32_FIND_DATAW f;
        const qz::UniqueFind search(FindFirstFileW((dir + L"\\*").c_str(), &f));
        if (search) {
            do {
                const std::wstring name = f.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring p = dir + L"\\" + name;
                if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(p);
                else
                    DeleteFileW(p.c_str());
            } while (FindNextFileW(search.get(), &f));
        }
        RemoveDirectoryW(dir.c_str());
    }

    // Four cameras, the third disabled, a name of its own on the second.
    static void set_camera_settings() {
        qz::UniqueRegKey owner;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, qz::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  nullptr, owner.put(), nullptr),
                  ERROR_SUCCESS);
        const HKEY key = owner.get();
        for (const auto& [name, value] :
             {std::pair{L"InstanceCount", 4u}, {L"EnabledMask", 0xBu}, {L"VisibleMask", 0xBu}})
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        const std::wstring studio = L"演播室";
        RegSetValueExW(key, L"DisplayName2", 0, REG_SZ, reinterpret_cast<const BYTE*>(studio.c_str()),
                       static_cast<DWORD>((studio.size() + 1) * sizeof(wchar_t)));
    }

    // LOCALAPPDATA points at the test's own root, so hosts started one after another in a test
    // share one settings file.
    ControlHostSession::Options options(std::vector<std::wstring> args = {L"--stdio"}) const {
        ControlHostSession::Options o;
        o.args = std::move(args);
        o.localAppData = root_;
        return o;
    }

    // The fixture does not create this folder; a test that plants a settings file before the host
    // runs must create both levels first.
    std::wstring folder() const { return root_ + L"\\QZLAB\\QZVCAM"; }
    std::wstring settings_file() const { return folder() + L"\\file-inputs.json"; }

    std::wstring root_, media_, picture_;
};

TEST_F(ControlHostProcess, ExitCodesOfTheCommandLineAndEnvironment) {
    struct Case {
        const char* what;
        std::vector<std::wstring> args;
        // nullopt stands for a variable that is absent, an empty string for one that is set but
        // empty; both must end the host the same way.
        std::optional<std::wstring> localAppData;
        // 87 is ERROR_INVALID_PARAMETER, for a wrong command line. Those cases have a valid
        // LOCALAPPDATA, so the arguments alone can be the reason; the cases with exit code 1 have
        // valid arguments in turn.
        DWORD exit;
    } cases[] = {
        {"upper case", {L"--STDIO"}, root_, 87},
        {"a further argument", {L"--stdio", L"x"}, root_, 87},
        {"no argument", {}, root_, 87},
        {"--admin alone", {L"--admin"}, root_, 87},
        {"LOCALAPPDATA absent", {L"--stdio"}, std::nullopt, 1},
        {"LOCALAPPDATA empty", {L"--stdio"}, L"", 1},
        {"LOCALAPPDATA relative", {L"--stdio"}, L"AppData\\Local", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControlHostSession::Options o;
        o.args = c.args;
        o.localAppData = c.localAppData;
        ControlHostSession host(o);
        ASSERT_TRUE(host.wait_exit());
        EXPECT_EQ(host.exit_code(), c.exit);
        // The exit code is the only report: nothing may appear on the protocol's output.
        EXPECT_EQ(host.read_rest(), "");
    }
    EXPECT_EQ(GetFileAttributesW((root_ + L"\\QZLAB").c_str()), INVALID_FILE_ATTRIBUTES) << "no folder at start";
}

TEST_F(ControlHostProcess, SecondHostInTheSessionExits183AndTheFirstKeepsAnswering) {
    ControlHostSession first(options());
    // The answer shows that the first host is up before the second starts; without it the two
    // would race. "stop" is accepted for a slot where nothing plays, which makes it a handy probe.
    EXPECT_EQ(first.request(R"({"op":"stop","slot":0})"), R"({"ok":true})");
    ControlHostSession second(options());
    ASSERT_TRUE(second.wait_exit());
    // 183 is ERROR_ALREADY_EXISTS.
    EXPECT_EQ(second.exit_code(), 183u);
    EXPECT_EQ(first.request(R"({"op":"stop","slot":1})"), R"({"ok":true})");
    first.close_input();
    ASSERT_TRUE(first.wait_exit());
    EXPECT_EQ(first.exit_code(), 0u);
    // The mutex went with the first: a new host starts.
    ControlHostSession third(options());
    EXPECT_EQ(third.request(R"({"op":"stop","slot":2})"), R"({"ok":true})");
}

TEST_F(ControlHostProcess, HostStartedWhileItsPredecessorShutsDownWaitsAndServes) {
    // A manager relaunched right after its exit: its control host starts
    // while the old one still holds the session's mutex.
    ControlHostSession first(options());
    EXPECT_EQ(first.request(R"({"op":"stop","slot":0})"), R"({"ok":true})");
    ControlHostSession second(options());
    EXPECT_FALSE(second.wait_exit(500));  // waiting, not 183
    EXPECT_EQ(first.request(R"({"op":"shutdown"})"), R"({"ok":true})");
    ASSERT_TRUE(first.wait_exit());
    EXPECT_EQ(first.exit_code(), 0u);
    EXPECT_EQ(second.request(R"({"op":"stop","slot":1})"), R"({"ok":true})");
}

// Compares the complete snapshot of a fresh host, so a field added, renamed or reordered fails
// here, as does a change of version.
TEST_F(ControlHostProcess, SnapshotGolden) {
    const std::string media =
        R"({"appliedRotation":0,"appliedX":0,"appliedY":0,"decoded":0,"decoder":"","file":"","frames":0,"hasPlacement":false,"mediaTimeMs":0,"message":"","mismatches":0,"notice":"","offline":false,"orientation":false,"running":false,"stopping":false,"waiting":false})";
    // `n` counts from 0 while default names count from 1: slot 2 is "QZ RIVU 3", and the first
    // camera has no number. "visible" follows `enabled` because the fixture writes the same mask
    // for both. A disabled slot still reports "allowed" as true.
    const auto slot = [&](int n, bool enabled, const std::string& name) {
        return R"({"allowed":true,"apps":[],"busy":false,"config":)" + config_json("") +
               R"(,"consumer":false,"enabled":)" + (enabled ? "true" : "false") + R"(,"media":)" + media +
               R"(,"name":")" + name + R"(","producer":false,"slot":)" + std::to_string(n) + R"(,"visible":)" +
               (enabled ? "true" : "false") + "}";
    };
    const std::string want =
        R"({"ok":true,"state":{"configError":"","mediaRunning":false,"operation":"","operationCode":0,"operationError":"","operationSlot":-1,"pending":false,"protocol":1,"slots":[)" +
        slot(0, true, "QZ RIVU") + "," + slot(1, true, "演播室") + "," + slot(2, false, "QZ RIVU 3") + "," +
        slot(3, true, "QZ RIVU 4") + R"(],"version":"1.2.6"}})";
    ControlHostSession host(options());
    // The owner fields are accepted and leave no trace in the reply.
    EXPECT_EQ(host.request(R"({"op":"snapshot","owner":65552,"ownerPid":1234})"), want);
}

TEST_F(ControlHostProcess, SettingsSurviveARestart) {
    const std::string path = slashed(picture_);
    {
        ControlHostSession host(options());
        EXPECT_EQ(host.request(R"({"op":"saveConfig","slot":0,"config":)" + config_json(json_path(picture_)) + "}"),
                  R"({"config":)" + config_json(path) + R"(,"ok":true})");
        EXPECT_EQ(host.request(R"({"op":"transform","slot":0,"rotation":90,"x":10,"y":-20})"),
                  R"({"config":)" + config_json(path, 90, 10, -20) + R"(,"ok":true})");
        EXPECT_EQ(
            host.request(R"({"op":"saveConfig","slot":3,"config":["  \")" + json_path(media_) +
                         R"(\"  ",2,1080,1920,60,3600,270,-4096,4096]})"),
            R"({"config":{"fps":60,"height":1920,"imageSeconds":3600,"mode":2,"offsetX":-4096,"offsetY":4096,"path":")" +
                slashed(media_) + R"(","rotation":270,"width":1080},"ok":true})");
        EXPECT_EQ(host.request(R"({"op":"saveConfig","slot":2,"config":)" + config_json(json_path(picture_)) + "}"),
                  error("请先启用此摄像头实例。"));
        host.close_input();
        ASSERT_TRUE(host.wait_exit());
        EXPECT_EQ(host.exit_code(), 0u);
    }
    const std::string saved = read_bytes(settings_file());
    EXPECT_EQ(saved.substr(0, 30), "{\n  \"instances\": [\n    {\n     ");
    EXPECT_EQ(saved.back(), '}');

    ControlHostSession host(options());
    const std::string snapshot = host.request(R"({"op":"snapshot"})");
    EXPECT_NE(snapshot.find(R"("config":)" + config_json(path, 90, 10, -20)), std::string::npos) << snapshot;
    EXPECT_NE(snapshot.find(R"("mode":2,"offsetX":-4096,"offsetY":4096,"path":")" + slashed(media_)),
              std::string::npos);
    EXPECT_NE(snapshot.find(R"("configError":"")"), std::string::npos);
    EXPECT_EQ(read_bytes(settings_file()), saved) << "loading writes nothing";
}

TEST_F(ControlHostProcess, DamagedOrOverlongSettingsLoseNothing) {
    struct Case {
        const char* what;
        std::string content;
        // The text expected both in the snapshot and in the refusals. The overlong content is
        // well-formed JSON, so its size alone can be what turns it down.
        std::string text;
    } cases[] = {
        {"not JSON", "{\"instances\":[{\"path\":\"C:/saved.png\"", kDamaged},
        {"instances not a list", R"({"instances":{"0":"C:/saved.png"}})", kDamaged},
        {"over 65536 bytes", R"({"instances":[],"note":")" + std::string(65600, 'x') + "\"}", kReadFailed},
    };
    // CreateDirectoryW makes one level at a time, so the parent comes first.
    CreateDirectoryW((root_ + L"\\QZLAB").c_str(), nullptr);
    CreateDirectoryW(folder().c_str(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written before the host starts, since the file has to be damaged when it is loaded.
        write_bytes(settings_file(), c.content);
        ControlHostSession host(options());
        EXPECT_NE(host.request(R"({"op":"snapshot"})").find(R"("configError":")" + c.text + "\""), std::string::npos);
        // Each of the three would otherwise change or use the config. "start" gives the damage as
        // its reason, not the missing path that an empty config is refused for.
        for (const std::string& line :
             {R"({"op":"saveConfig","slot":0,"config":)" + config_json(json_path(picture_)) + "}",
              std::string(R"({"op":"transform","slot":0,"rotation":90,"x":0,"y":0})"),
              std::string(R"({"op":"start","slot":0})")})
            EXPECT_EQ(host.request(line), error(c.text)) << line;
        host.close_input();
        ASSERT_TRUE(host.wait_exit());
        // Compared after the exit, so a write during shutdown would show as well.
        EXPECT_EQ(read_bytes(settings_file()), c.content);
    }
}

TEST_F(ControlHostProcess, SaveFailsWhileTheFileIsHeldOpenAndChangesNothing) {
    ControlHostSession host(options());
    const std::string first = R"({"op":"saveConfig","slot":0,"config":)" + config_json(json_path(picture_)) + "}";
    ASSERT_EQ(host.request(first).substr(0, 10), R"({"config":)");
    const std::string saved = read_bytes(settings_file());
    {
        // Open without delete sharing: the replace fails.
        const qz::UniqueHandle held(CreateFileW(settings_file().c_str(), GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        const std::wstring other = media_ + L"\\b.png";
        EXPECT_EQ(host.request(R"({"op":"saveConfig","slot":1,"config":)" + config_json(json_path(other)) + "}"),
                  error(kSaveFailed));
        EXPECT_EQ(read_bytes(settings_file()), saved);
        WIN32_FIND_DATAW f;
        EXPECT_FALSE(qz::UniqueFind(FindFirstFileW((folder() + L"\\*.tmp").c_str(), &f)))
            << "a temporary file was left";
        const std::string snapshot = host.request(R"({"op":"snapshot"})");
        EXPECT_NE(snapshot.find(R"("configError":")" + kSaveFailed + "\""), std::string::npos);
        EXPECT_NE(snapshot.find(R"("path":")" + slashed(other) + "\""), std::string::npos) << "kept in memory";
    }
    EXPECT_EQ(host.request(R"({"op":"transform","slot":1,"rotation":180,"x":0,"y":0})").substr(0, 10), R"({"config":)");
    EXPECT_NE(host.request(R"({"op":"snapshot"})").find(R"("configError":"")"), std::string::npos);
    EXPECT_NE(read_bytes(settings_file()).find(slashed(media_ + L"\\b.png")), std::string::npos);
}

TEST_F(ControlHostProcess, LineLimitsThroughThePipes) {
    ControlHostSession host(options());
    const std::string head = R"({"op":"stop","slot":0,"pad":")";
    const std::string tail = "\"}";
    const std::string fits = head + std::string(65536 - head.size() - tail.size() - 1, 'p') + tail + "\n";
    ASSERT_EQ(fits.size(), 65536u);
    EXPECT_TRUE(host.write(fits));
    EXPECT_TRUE(host.write(std::string(R"({"op":"nope","slot":1})") + "\n"));
    std::string over = fits;
    over.insert(over.size() - 3, "p");
    ASSERT_EQ(over.size(), 65537u);
    host.write(over + R"({"op":"stop","slot":0})"
                      "\n");
    ASSERT_TRUE(host.wait_exit());
    EXPECT_EQ(host.exit_code(), 0u);
    EXPECT_EQ(host.read_rest(), "{\"ok\":true}\n{\"error\":\"不支持此管理命令。\",\"ok\":false}\n");
}

TEST_F(ControlHostProcess, FinalLineWithoutNewlineIsNeverAnswered) {
    ControlHostSession host(options());
    EXPECT_TRUE(host.write(R"({"op":"stop","slot":0})"
                           "\n"
                           R"({"op":"stop","slot":1})"));
    EXPECT_EQ(host.read_line(), R"({"ok":true})");
    host.close_input();
    ASSERT_TRUE(host.wait_exit());
    EXPECT_EQ(host.exit_code(), 0u);
    EXPECT_EQ(host.read_rest(), "");
}

TEST_F(ControlHostProcess, BadRequestsAreAnsweredAndTheHostKeepsServing) {
    ControlHostSession host(options());
    struct Case {
        std::string line;
        std::string reply;
    } cases[] = {
        {"not json", kFormat},
        {"{\"op\":\"stop\",\"slot\":0}\r", R"({"ok":true})"},  // CRLF
        {"\x1A", kFormat},                                     // no end-of-input byte
        {R"({"op":"frobnicate"})", kFormat},
        {R"({"op":"frobnicate","slot":2})", error("不支持此管理命令。")},
        {R"({"op":"stop","slot":"1"})", kFormat},
        {R"({"op":"stop","slot":1.0})", kFormat},
        {R"({"op":"saveConfig","slot":0,"config":{"path":7}})", error("素材设置无效。")},
        {"{\"op\":\"stop\",\"slot\":0,\"deep\":" + std::string(30000, '[') + std::string(30000, ']') + "}", kFormat},
        {R"({"op":"start","slot":0})", error("请粘贴、拖入或浏览选择一个图片、视频或文件夹。")},
        {R"({"op":"logs"})", R"({"ok":true,"path":")" + json_path(root_) + R"(\\QZLAB/QZVCAM\\logs"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(host.request(c.line), c.reply) << c.line.substr(0, 60);
    EXPECT_NE(GetFileAttributesW((folder() + L"\\logs").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(host.request(R"({"op":"snapshot"})").substr(0, 20), R"({"ok":true,"state":{)");
}

TEST_F(ControlHostProcess, ShutdownWithTheInputStillOpenEnds) {
    ControlHostSession host(options());
    // `close_input` is not called in this test, so the exit has to come from this request.
    EXPECT_EQ(host.request(R"({"op":"shutdown","stopMedia":true})"), R"({"ok":true})");
    ASSERT_TRUE(host.wait_exit(3000)) << "the reader thread must not hold the process";
    EXPECT_EQ(host.exit_code(), 0u);
}

// The request on a thread of its own while this thread keeps pumping the
// owner window's messages (the dialog disables and enables its owner).
std::string request_pumping(ControlHostSession& host, const std::string& line) {
    std::string reply;
    // `reply` needs no lock: the asker writes it before setting `done`, and this thread reads it
    // after the join.
    std::atomic<bool> done{false};
    std::thread asker([&] {
        reply = host.request(line, 20000);
        done = true;
    });
    while (!done) {
        // Wakes for a message or after 10 ms, so that `done` is noticed even when the window
        // receives nothing.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    asker.join();
    return reply;
}

TEST_F(ControlHostProcess, PickThroughTheSystemDialog) {
    OwnerWindow owner;
    ASSERT_TRUE(owner.get());
    const std::string who = R"(,"owner":)" + std::to_string(reinterpret_cast<uintptr_t>(owner.get())) +
                            R"(,"ownerPid":)" + std::to_string(GetCurrentProcessId());
    ControlHostSession host(options());
    {
        testkit::DialogPresser ok(L"选择图片或视频", IDOK);
        EXPECT_EQ(request_pumping(
                      host, R"({"op":"pick","folder":false,"initial":")" + json_path(picture_) + "\"" + who + "}"),
                  R"({"ok":true,"path":")" + slashed(picture_) + R"("})");
        EXPECT_TRUE(ok.pressed());
    }
    {
        testkit::DialogPresser cancel(L"Select an image or video", IDCANCEL);
        EXPECT_EQ(request_pumping(host, R"({"op":"pick","folder":false,"language":"en","initial":")" +
                                            json_path(picture_) + "\"" + who + "}"),
                  R"({"ok":true,"path":""})");
        EXPECT_TRUE(cancel.pressed());
    }
    // An owner that belongs to another process is refused.
    EXPECT_EQ(host.request(R"({"op":"pick","folder":false,"initial":"","owner":)" +
                           std::to_string(reinterpret_cast<uintptr_t>(owner.get())) + R"(,"ownerPid":1})"),
              error("管理器窗口已关闭，请重新打开后选择文件。"));
}

}  // namespace
