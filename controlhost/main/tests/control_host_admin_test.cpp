// Camera administration through the control host under Wine: "enable",
// "rename" and "sync" start the host's own executable elevated ("runas"
// starts it without a prompt here), which changes the registry through the
// native library; DirectShow's device enumerator sees the outcome, and the
// snapshots tell it. The elevated run's command line on its own.
#include "controlhost/json/json_document.h"
#include "filter/tools/capture_graph.h"
#include "native/admin/tests/admin_fixture.h"
#include "native/admin/registry_store_win.h"
#include "channel/settings/camera_class_ids.h"
#include "channel/settings/instance_settings.h"
#include "channel/object_names.h"
#include "channel/win32/win_handle.h"
#include "native/include/qzvcam_native.h"
#include "testkit/child_process.h"
#include "testkit/control_host_session.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qz::control::Json;
using testkit::ChildProcess;
using testkit::ControlHostSession;

// Registers or unregisters the camera DLL that lies beside the test executable, without message
// boxes (/s). A run that has not ended after 60 s counts as DWORD(-1), which no caller can take
// for success.
DWORD regsvr32(bool unregister = false) {
    std::vector<std::wstring> args{L"/s"};
    if (unregister) args.push_back(L"/u");
    args.push_back(testkit::executable_dir() + L"QZLABObsRGBVirtualCam.dll");
    ChildProcess p = ChildProcess::spawn(L"C:\\windows\\system32\\regsvr32.exe", args);
    return p.wait(60000) ? p.exit_code() : DWORD(-1);
}

// Sorted, so that the tests can compare whole lists without depending on the order of enumeration.
std::vector<std::wstring> listed_cameras() {
    std::vector<std::wstring> names;
    for (auto& d : qz::capture::list_video_devices()) names.push_back(d.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Camera 2 enabled but no longer registered as a capture device: its
// device entry gone and its visible bit cleared, as an interrupted change
// could leave it.
void unregister_second_camera() {
    // Called in this process, not through the control host. A failing ASSERT in this helper only
    // leaves the helper, so the test checks the camera list again afterwards.
    ASSERT_EQ(qz_admin(AdminOpEnable, 1, 1, L""), 0u);
    // The GUID is DirectShow's video input device category; the entries under its Instance key are
    // what the device enumerator lists.
    const std::wstring entry = L"SOFTWARE\\Classes\\CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance\\" +
                               qz::clsid_text(qz::CameraClassIds[1]);
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, entry.c_str()), ERROR_SUCCESS);
    qz::UniqueRegKey key;
    // The 64-bit view is named explicitly, so the same key is opened whatever the bitness of the
    // test.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, qz::kSettingsKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, key.put()),
              ERROR_SUCCESS);
    // Bit 0 is camera 1, so camera 2 loses its bit here. Its enabled state is left alone, and that
    // difference is what the host has to notice.
    const DWORD visible = 0x1;
    ASSERT_EQ(RegSetValueExW(key.get(), L"VisibleMask", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&visible),
                             sizeof(visible)),
              ERROR_SUCCESS);
}

class ControlHostAdmin : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs and cleans up.
        ASSERT_TRUE(com_);
        // Before the registration, so that cameras left by an interrupted run do not show up in
        // the first list.
        qz::admin::test::clear_camera_registry(store_);
        ASSERT_EQ(regsvr32(), 0u);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"qzadm-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(root_.c_str(), nullptr);
    }
    void TearDown() override {
        // The result is not checked, so the registry and the directory are cleaned up even when
        // this fails.
        regsvr32(true);
        qz::admin::test::clear_camera_registry(store_);
        RemoveDirectoryW(root_.c_str());
    }

    ControlHostSession::Options options() const {
        ControlHostSession::Options o;
        o.localAppData = root_;
        return o;
    }

    // A reply without "ok" counts as failed, and one without "state" gives an empty object, so the
    // callers' own checks fail instead of the lookup throwing.
    static Json state_of(ControlHostSession& host) {
        const Json reply = Json::parse(host.request(R"({"op":"snapshot"})"));
        EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
        return reply.value("state", Json::object());
    }

    // The snapshot once the elevated operation has ended.
    static Json settled(ControlHostSession& host) {
        Json state;
        // A missing "pending" counts as still pending, so an incomplete snapshot is not taken for
        // a finished operation. Polls every 20 ms for up to 30 s and keeps the last snapshot in
        // `state` for the caller.
        testkit::wait_until([&] { return !(state = state_of(host)).value("pending", true); }, 30000, 20);
        EXPECT_FALSE(state.value("pending", true)) << "the elevated run never ended";
        return state;
    }

    static std::string ask(ControlHostSession& host, const std::string& line) { return host.request(line); }

    qz::ComApartment com_ = qz::initialize_com();
    qz::admin::WinRegistryStore store_;
    std::wstring root_;
};

// Says only that the elevated run was started; whether it succeeded shows in a later snapshot,
// hence the calls of settled() after it.
const std::string kPending = R"({"ok":true,"pending":true})";

TEST_F(ControlHostAdmin, EnableRenameAndDisableThroughTheElevatedRun) {
    using Names = std::vector<std::wstring>;
    // Registering the DLL alone lists camera 1 and no other.
    ASSERT_EQ(listed_cameras(), Names({L"QZ RIVU"}));
    ControlHostSession host(options());

    EXPECT_EQ(ask(host, R"({"op":"enable","slot":1,"enabled":true,"owner":0,"ownerPid":1})"), kPending);
    Json state = settled(host);
    EXPECT_EQ(state["operation"], "enable");
    // Slots count from 0, so slot 1 is the camera listed as "QZ RIVU 2".
    EXPECT_EQ(state["operationSlot"], 1);
    EXPECT_EQ(state["operationCode"], 0);
    EXPECT_EQ(state["operationError"], "");
    EXPECT_EQ(state["slots"][1]["enabled"], true);
    EXPECT_EQ(state["slots"][1]["visible"], true);
    EXPECT_EQ(listed_cameras(), Names({L"QZ RIVU", L"QZ RIVU 2"}));

    // Camera 1's name in other letter case belongs to another camera.
    EXPECT_EQ(ask(host, R"({"op":"rename","slot":1,"name":"qz rivu"})"), kPending);
    state = settled(host);
    EXPECT_EQ(state["operation"], "rename");
    EXPECT_EQ(state["operationCode"], 52);
    EXPECT_EQ(state["operationError"], "名称已被其他实例使用。");

    EXPECT_EQ(ask(host, R"({"op":"rename","slot":1,"name":"演播室"})"), kPending);
    EXPECT_EQ(settled(host)["operationCode"], 0);
    // The refused rename before this one left no trace: the list goes straight from the old name
    // to the new.
    EXPECT_EQ(listed_cameras(), Names({L"QZ RIVU", L"演播室"}));

    // A camera an application receives from is not disabled.
    {
        ChildProcess app = ChildProcess::spawn(L"qz-capture.exe",
                                               {L"--device", L"演播室", L"--format", L"RGB32", L"--seconds", L"60"});
        // The refusal can only be tested once the capture is really connected; asked earlier, the
        // host would find the camera free and disable it. The usage is read in this process
        // through the native library.
        ASSERT_TRUE(testkit::wait_until(
            [] {
                InstanceUsage u{};
                return qz_usage(1, &u) && u.consumer == 1;
            },
            30000))
            << "the capture never started";
        EXPECT_EQ(ask(host, R"({"op":"enable","slot":1,"enabled":false})"), kPending);
        state = settled(host);
        EXPECT_EQ(state["operationCode"], 170);
        EXPECT_EQ(state["operationError"], "实例正在使用，请停止输入并关闭全部接收端后重试。");
        EXPECT_EQ(state["slots"][1]["consumer"], true);
        // Ends the only receiver, so that the same request succeeds below.
        app.kill();
    }
    // Still listed after the refusal, so nothing was half changed.
    EXPECT_EQ(listed_cameras(), Names({L"QZ RIVU", L"演播室"}));
    EXPECT_EQ(ask(host, R"({"op":"enable","slot":1,"enabled":false})"), kPending);
    EXPECT_EQ(settled(host)["operationCode"], 0);
    EXPECT_EQ(listed_cameras(), Names({L"QZ RIVU"}));

    host.close_input();
    ASSERT_TRUE(host.wait_exit());
    EXPECT_EQ(host.exit_code(), 0u);
}

TEST_F(ControlHostAdmin, WhileARunWaitsTheNextIsRefusedAndTheHostEndsOnlyAfterIt) {
    ControlHostSession host(options());
    // The run waits up to 5 s for the administration mutex this test holds.
    const qz::UniqueHandle busy(CreateMutexW(nullptr, TRUE, qz::kAdministrationMutexName));
    // The test owns the mutex from its creation. All steps up to ReleaseMutex must fit into the
    // run's 5 s wait, or the run ends by itself and "pending" is already false.
    ASSERT_TRUE(busy);
    EXPECT_EQ(ask(host, R"({"op":"enable","slot":2,"enabled":true})"), kPending);
    // A single snapshot and not settled(), because the pending state itself is under test.
    const Json running = state_of(host);
    EXPECT_EQ(running["pending"], true);
    EXPECT_EQ(running["operation"], "enable");
    EXPECT_EQ(running["operationSlot"], 2);
    // The code is 0 while the run is still going too, so it means success only together with a
    // false "pending".
    EXPECT_EQ(running["operationCode"], 0);
    // Refused at once and not queued: the rename never happens later either.
    EXPECT_EQ(ask(host, R"({"op":"rename","slot":0,"name":"Cam"})"),
              R"({"error":"请等待当前设备操作完成。","ok":false})");
    EXPECT_EQ(ask(host, R"({"op":"shutdown"})"), R"({"error":"正在应用设备设置，请稍后退出。","ok":false})");
    EXPECT_EQ(state_of(host)["operation"], "enable") << "the running one's record is untouched";

    host.close_input();
    // The 1 s must stay well below the 5 s mutex wait, so that a host still alive here is waiting
    // for the run.
    EXPECT_FALSE(host.wait_exit(1000)) << "the end waits for the pending run";
    // Only the owning thread can release a mutex, so this stays on the test's thread. The elevated
    // run can now finish, and the host after it.
    ReleaseMutex(busy.get());
    ASSERT_TRUE(host.wait_exit(30000));
    EXPECT_EQ(host.exit_code(), 0u);
}

TEST_F(ControlHostAdmin, MasksThatDifferAtStartAreSynchronisedOnce) {
    // Before the host starts, since the difference has to exist when it first looks.
    unregister_second_camera();
    ASSERT_EQ(listed_cameras(), (std::vector<std::wstring>{L"QZ RIVU"}));
    ControlHostSession host(options());
    // No "sync" is ever requested here; the loop only takes snapshots until the host has started
    // one on its own.
    ASSERT_TRUE(testkit::wait_until([&] { return state_of(host)["operation"] == "sync"; }, 3000, 20))
        << "no automatic sync within the first seconds";
    const Json state = settled(host);
    EXPECT_EQ(state["operationCode"], 0);
    // -1 because a sync belongs to no single camera.
    EXPECT_EQ(state["operationSlot"], -1);
    EXPECT_EQ(state["slots"][1]["visible"], true);
    EXPECT_EQ(listed_cameras(), (std::vector<std::wstring>{L"QZ RIVU", L"QZ RIVU 2"}));
}

TEST_F(ControlHostAdmin, ElevatedRunCommandLine) {
    // Two lowercase digits per byte, the high half first: "{" (0x7B) becomes "7b".
    const auto hex = [](const std::string& bytes) {
        static const char* digits = "0123456789abcdef";
        std::wstring out;
        for (unsigned char b : bytes) {
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::wstring> args;
        DWORD exit;
    } cases[] = {
        {"odd length", {L"--admin", hex(R"({"op":"sync"})") + L"7"}, 87},
        {"not hexadecimal", {L"--admin", L"zz" + hex(R"({"op":"sync"})")}, 87},
        {"4098 characters", {L"--admin", std::wstring(4098, L'2')}, 87},
        {"not ASCII", {L"--admin", L"\u0667\u0668"}, 87},
        {"not JSON", {L"--admin", hex(R"({"op":)")}, 87},
        {"slot 4", {L"--admin", hex(R"({"enabled":true,"op":"enable","slot":4})")}, 87},
        {"a leading blank", {L"--admin", hex(R"({"name":" x","op":"rename","slot":0})")}, 87},
        {"a third argument", {L"--admin", hex(R"({"op":"sync"})"), L"x"}, 87},
        {"enable camera 4", {L"--admin", hex(R"({"enabled":true,"op":"enable","slot":3})")}, 0},
    };
    // Runs the executable directly, without a host in between. The refused cases expect 87, the
    // value of ERROR_INVALID_PARAMETER; the last one has a valid slot and must succeed.
    for (const auto& c : cases) {
        ChildProcess run = ChildProcess::spawn(L"QZVCAMControlHost.exe", c.args, true);
        ASSERT_TRUE(run.wait(60000)) << c.what;
        EXPECT_EQ(run.exit_code(), c.exit) << c.what;
        // The outcome travels in the exit code alone, so nothing may be printed, on failure
        // either.
        EXPECT_EQ(run.read_stdout(), "") << c.what;
    }
    // Only camera 4 was added: none of the refused command lines changed the registration or a
    // name.
    EXPECT_EQ(listed_cameras(), (std::vector<std::wstring>{L"QZ RIVU", L"QZ RIVU 4"}));
}

}  // namespace
