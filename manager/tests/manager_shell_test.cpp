// The manager under Wine, as a user meets it: arguments, the second
// launch, the tray menu clicked, the close request and the confirmed exit,
// the loopback host's refusals, and the control connection against the
// real control host and against fault hosts.
// page_client.h first: Winsock's header wants to precede <windows.h>.
#include "manager/tests/page_client.h"
#include "manager/tests/manager_launch.h"

#include "testkit/child_process.h"
#include "testkit/dialog_presser.h"
#include "testkit/wait_until.h"

#include <gtest/gtest.h>

namespace qz::manager::test {
namespace {

constexpr DWORD kStartMs = 30000;

bool shown(HWND w) { return w && IsWindowVisible(w) && !IsIconic(w); }

HWND wait_main_window() {
    HWND main = nullptr;
    testkit::wait_until([&] { return shown(main = find_main_window()); }, kStartMs, 20);
    return main;
}

DWORD exit_of(ManagerLaunch::Options options) {
    ManagerLaunch launch(std::move(options));
    return launch.wait_exit(kStartMs) ? launch.exit_code() : STILL_ACTIVE;
}

std::string error_of(const std::optional<Json>& reply) {
    if (!reply || reply->value("ok", true)) return "(no error)";
    return reply->value("error", "");
}

TEST(ManagerShell, AnArgumentEndsTheLaunchWithZeroAndOpensNothing) {
    for (const auto& args : {std::vector<std::wstring>{L"--help"}, std::vector<std::wstring>{L""}}) {
        EXPECT_EQ(exit_of(ManagerLaunch::Options::with_args(args)), 0u);
        EXPECT_FALSE(find_main_window());
    }
}

TEST(ManagerShell, SecondLaunchRestoresTheWindowAndEnds) {
    ManagerLaunch first({});
    const HWND main = wait_main_window();
    ASSERT_TRUE(main);
    for (const int hide : {SW_MINIMIZE, SW_HIDE}) {
        ShowWindow(main, hide);
        ASSERT_TRUE(testkit::wait_until([&] { return !shown(main); }, 5000));
        EXPECT_EQ(exit_of({}), 0u);
        EXPECT_TRUE(testkit::wait_until([&] { return shown(main); }, 5000)) << hide;
    }
    // With an argument the launch ends before the guard: the first sees nothing.
    ShowWindow(main, SW_HIDE);
    EXPECT_EQ(exit_of(ManagerLaunch::Options::with_args({L"x"})), 0u);
    Sleep(300);
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_EQ(find_main_window(), main);  // still the one window
    EXPECT_FALSE(first.wait_exit(0));
}

TEST(ManagerShell, TrayMenuOpensTheWindowAndExitAsksNativelyWithoutAPage) {
    ManagerLaunch launch({});
    const HWND main = wait_main_window();
    ASSERT_TRUE(main);
    HWND icon = nullptr;
    ASSERT_TRUE(testkit::wait_until([&] { return (icon = find_tray_icon()) != nullptr; }, 10000));

    // Clicks the icon, then the menu's item (1 "open", 2 "exit"). Without a
    // window manager window "main" sits at the screen's corner, over Wine's
    // notification area: it is hidden or minimised first.
    const auto choose = [&](int item) {
        RECT r{};
        GetWindowRect(icon, &r);
        click_at({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, true);
        HWND menu = nullptr;
        if (!testkit::wait_until([&] { return (menu = find_open_menu()) != nullptr; }, 5000)) return false;
        RECT m{};
        GetWindowRect(menu, &m);
        const int rowHeight = (m.bottom - m.top) / 2;
        click_at({m.left + 20, m.top + rowHeight * (item - 1) + rowHeight / 2}, false);
        return testkit::wait_until([&] { return find_open_menu() == nullptr; }, 5000);
    };

    ShowWindow(main, SW_HIDE);
    ASSERT_TRUE(choose(1));
    EXPECT_TRUE(testkit::wait_until([&] { return shown(main); }, 5000));

    // No page has spoken: "exit" shows the window and a native question.
    ShowWindow(main, SW_MINIMIZE);
    {
        testkit::DialogPresser no(L"栖岚摄像头", IDNO);
        ASSERT_TRUE(choose(2));
        EXPECT_TRUE(testkit::wait_until([&] { return shown(main); }, 5000));
    }
    EXPECT_FALSE(launch.wait_exit(500));
    ShowWindow(main, SW_HIDE);  // here it would cover the notification area
    {
        testkit::DialogPresser yes(L"栖岚摄像头", IDYES);
        ASSERT_TRUE(choose(2));
        EXPECT_TRUE(launch.wait_exit(10000));
        EXPECT_TRUE(yes.pressed());
    }
    EXPECT_EQ(launch.exit_code(), 0u);
}

TEST(ManagerShell, LoopbackHostRefusesRequestsWithoutTheSecretOrFromElsewhere) {
    ManagerLaunch launch({});
    const auto url = launch.launch_url();
    ASSERT_TRUE(url);
    PageClient page(*url);
    ASSERT_TRUE(page.connected());
    const std::string host = "Host: " + page.host() + "\r\n", cookie = "Cookie: " + page.cookie() + "\r\n";
    const std::string bridge = "Origin: http://" + page.host() + "\r\nX-QZ-Bridge: 1\r\n";
    const std::string command = R"({"kind":"invoke","id":1,"cmd":"set_ui_language","args":{"language":"en"}})";
    struct Case {
        const char* name;
        std::string method, target, headers, body;
        int status;
    };
    const Case cases[] = {
        {"page with the cookie", "GET", "/index.html", host + cookie, "", 200},
        {"no cookie", "GET", "/index.html", host, "", 403},
        {"wrong cookie", "GET", "/index.html", host + "Cookie: qz_session=" + std::string(64, '0') + "\r\n", "", 403},
        {"launch with a wrong secret", "GET", "/launch?k=" + std::string(64, 'a'), host, "", 403},
        {"another Host", "GET", "/index.html", "Host: localhost:1\r\n" + cookie, "", 403},
        {"command", "POST", "/__cmd", host + cookie + bridge, command, 204},
        {"command from another Origin", "POST", "/__cmd",
         host + cookie + "Origin: http://evil.example\r\nX-QZ-Bridge: 1\r\n", command, 403},
        {"command without the bridge header", "POST", "/__cmd",
         host + cookie + "Origin: http://" + page.host() + "\r\n", command, 403},
        {"command without the cookie", "POST", "/__cmd", host + bridge, command, 403},
        {"body over 256 KiB", "POST", "/__cmd", host + cookie + bridge, std::string(256 * 1024 + 1, ' '), 413},
    };
    for (const Case& c : cases) EXPECT_EQ(page.raw(c.method, c.target, c.headers, c.body).status, c.status) << c.name;
    const HttpAnswer index = page.raw("GET", "/index.html", host + cookie);
    EXPECT_NE(index.headers.find("Content-Security-Policy: default-src 'self';"), std::string::npos);
    EXPECT_NE(index.headers.find("connect-src 'self'"), std::string::npos);
}

TEST(ManagerShell, CloseIsInterceptedAndTheConfirmedExitEndsBothProcesses) {
    // The default camera settings: with enabled and visible masks that
    // differ (as other tests of the session may leave them) the control host
    // syncs the cameras by itself after the first request, and refuses
    // "shutdown" while that runs.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB\\QZ RIVU", KEY_WOW64_64KEY, 0);
    ManagerLaunch launch({});
    const auto url = launch.launch_url();
    ASSERT_TRUE(url);
    PageClient page(*url);
    ASSERT_TRUE(page.connected());
    const HWND main = wait_main_window();

    // The page's first words: the language (tray texts), then the first poll.
    EXPECT_EQ(page.invoke("set_ui_language", {{"language", "en"}})->value("ok", false), true);
    EXPECT_EQ(error_of(page.invoke("set_ui_language", {{"language", "en-US"}})), "Invalid UI language request");
    const auto snapshot = page.invoke("control", {{"request", {{"op", "snapshot"}}}});
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["value"]["state"]["slots"].size(), 4u);
    EXPECT_EQ(error_of(page.invoke("nope")), "Unknown command: nope");
    const DWORD hostPid = find_control_host(launch.pid());
    ASSERT_NE(hostPid, 0u);
    const UniqueHandle host(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, hostPid));

    // Close: intercepted, the page is asked; the window stays.
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(page.wait_event("manager-close-request"));
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(error_of(page.invoke("finish_exit")), "请先确认停止本地媒体。");

    // Confirmed: shutdown, then finish_exit ends the manager at once.
    const auto shutdown = page.invoke("control", {{"request", {{"op", "shutdown"}, {"stopMedia", true}}}});
    EXPECT_EQ((*shutdown)["value"], Json::parse(R"({"ok":true})"));
    page.invoke("finish_exit", Json::object(), 300);  // no reply: the process ends
    ASSERT_TRUE(launch.wait_exit(10000));
    EXPECT_EQ(launch.exit_code(), 0u);
    ASSERT_EQ(WaitForSingleObject(host.get(), 10000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(host.get(), &code);
    EXPECT_EQ(code, 0u);
}

TEST(ManagerShell, ControlConnectionAgainstFaultHosts) {
    // A manager and a fault host as QZVCAMControlHost.exe in a folder of
    // their own.
    const std::wstring folder = fresh_folder(L"fault");
    ASSERT_TRUE(place_manager(folder));
    ASSERT_TRUE(CopyFileW((testkit::executable_dir() + L"qz_fault_control_host.exe").c_str(),
                          (folder + L"\\QZVCAMControlHost.exe").c_str(), FALSE));
    // A reply of the host (nullptr) or the manager's error text.
    constexpr const char* kOtherManager = "另一版管理器正在运行，请先退出旧版管理器。";
    constexpr const char* kHostExited = "原生控制服务已退出。请关闭并重新打开管理器，媒体不会自动启动。";
    struct Case {
        const wchar_t* mode;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {L"exit183", kOtherManager, kOtherManager},
        {L"half-line", kHostExited, kHostExited},  // the exit code explains the half line
        {L"exit-mid", kHostExited, kHostExited},
        {L"long-line", "控制服务返回了无效状态。", nullptr},  // the pairing holds
        {L"not-json", "控制服务状态格式无效。", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(&c - cases));
        ManagerLaunch::Options options;
        options.exe = folder + L"\\QZVCAMManager.exe";
        options.environment[L"QZ_FAULT_MODE"] = c.mode;
        ManagerLaunch launch(options);
        const auto url = launch.launch_url();
        ASSERT_TRUE(url);
        PageClient page(*url);
        ASSERT_TRUE(page.connected());
        const Json request = {{"request", {{"op", "snapshot"}}}};
        EXPECT_EQ(error_of(page.invoke("control", request)), c.first);
        const auto second = page.invoke("control", request);
        if (c.second) {
            EXPECT_EQ(error_of(second), c.second);
        } else {
            ASSERT_TRUE(second);
            EXPECT_EQ((*second)["value"], Json::parse(R"({"ok":true,"second":true})"));
            // A live host: the exit goes through an accepted shutdown.
            page.invoke("control", {{"request", {{"op", "shutdown"}, {"stopMedia", true}}}});
        }
        // Whatever the host did, the manager can still be ended.
        EXPECT_EQ(page.invoke("finish_exit", Json::object(), 300), std::nullopt);
        EXPECT_TRUE(launch.wait_exit(10000));
        EXPECT_EQ(launch.exit_code(), 0u);
    }
}

}  // namespace
}  // namespace qz::manager::test
