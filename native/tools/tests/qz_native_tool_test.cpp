// qz-native under Wine against the registered camera filter: administration
// as DirectShow's device enumerator sees it (also a 32-bit application's,
// with the 32-bit module registered beside the 64-bit one), refusals while a
// capture application receives, and the usage queries about that
// application and a producer.
#include "filter/tests/camera_programs.h"
#include "native/admin/tests/admin_fixture.h"
#include "native/admin/registry_store_win.h"
#include "channel/win32/win_handle.h"
#include "native/include/qzvcam_native.h"
#include "native/tools/tests/tool_test_support.h"
#include "filter/tools/capture_graph.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qz::admin::test::registry_snapshot;
using qz::test::regsvr32;
using testkit::Bitness;
using testkit::ChildProcess;
using namespace qz::tool_test;

// The first call only measures, the second fills a string of exactly that many bytes. Since the
// length is passed explicitly, no terminating NUL is counted or written. The three characters of
// 演播室 become nine bytes.
std::string utf8(const std::wstring& text) {
    std::string out(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), int(out.size()), nullptr, nullptr);
    return out;
}

// The 60 seconds outlast the 30-second waits of the callers, so the camera still has its receiver
// while the checks run; the tests end the process early with kill().
ChildProcess capture(const std::wstring& device, const std::wstring& format = L"RGB32") {
    return ChildProcess::spawn(L"qz-capture.exe", {L"--device", device, L"--format", format, L"--seconds", L"60"});
}

// A failed query answers false, so a polling test keeps waiting. Without that check the zeroed
// record would pass for an idle camera in usage_is(2, 0, 0).
bool usage_is(uint32_t camera, uint32_t producer, uint32_t consumer) {
    InstanceUsage u{};
    return qz_usage(camera, &u) && u.producer == producer && u.consumer == consumer;
}

// Every test starts from a cleared camera registry with the module freshly registered, and works
// on machine-wide state: two of these tests running at once in the same prefix would disturb each
// other.
class QzNativeTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(com_);
        // Cleared before registering, so entries left by a run that was cut short cannot show up
        // in the first listing.
        qz::admin::test::clear_camera_registry(store_);
        ASSERT_EQ(regsvr32(), 0u);
    }
    // Unregisters both bitnesses although only one test registers the 32-bit module. The exit
    // codes are ignored, because a module that was not registered is no failure here; the clearing
    // then removes what remains.
    void TearDown() override {
        regsvr32(true);
        regsvr32(true, Bitness::x86);
        qz::admin::test::clear_camera_registry(store_);
    }
    std::vector<std::string> snapshot() { return registry_snapshot(store_); }

    // Declared before the store, so COM is initialised first and released last.
    qz::ComApartment com_ = qz::initialize_com();
    qz::admin::WinRegistryStore store_;
};

TEST_F(QzNativeTool, EnableRenameDisableAsTheDeviceEnumeratorSeesThem) {
    using Names = std::vector<std::wstring>;
    ASSERT_EQ(qz::capture::listed_video_device_names(), Names({L"QZ RIVU"}));

    // The index counts from 0 while the default names count from 1: index 2 is listed as "QZ RIVU
    // 3", and index 1 stays off.
    ToolRun r = qz_native({L"admin", L"enable", L"2", L"1"});
    EXPECT_EQ(r.exit, 0u);
    EXPECT_EQ(r.out, "result 0\n");
    EXPECT_EQ(qz::capture::listed_video_device_names(), Names({L"QZ RIVU", L"QZ RIVU 3"}));
    // The entry written by the administration is a working camera.
    ChildProcess shot = ChildProcess::spawn(L"qz-capture.exe", {L"--device", L"QZ RIVU 3", L"--seconds", L"1"});
    ASSERT_TRUE(shot.wait(60000));
    EXPECT_EQ(shot.exit_code(), 0u);

    EXPECT_EQ(qz_native({L"admin", L"rename", L"2", L"演播室"}).exit, 0u);
    EXPECT_EQ(qz::capture::listed_video_device_names(), Names({L"QZ RIVU", L"演播室"}));
    r = qz_native({L"settings"});
    EXPECT_EQ(r.exit, 0u);
    // Bits 0 and 2 are set, 0b101 = 5. The count is 3 because it reaches up to the highest enabled
    // index, with camera 1 inside it but disabled.
    EXPECT_NE(r.out.find("instanceCount 3\nenabledMask 5\nvisibleMask 5\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(utf8(L"name 2 演播室\n")), std::string::npos) << r.out;

    EXPECT_EQ(qz_native({L"admin", L"enable", L"2", L"0"}).exit, 0u);
    EXPECT_EQ(qz::capture::listed_video_device_names(), Names({L"QZ RIVU"}));

    // U+202E, the right-to-left override, would make the name display in another order than it is
    // stored. 87 is ERROR_INVALID_PARAMETER.
    EXPECT_EQ(qz_native({L"admin", L"rename", L"0", L"A\u202EB"}).exit, 87u) << "a name the rule rejects";
    EXPECT_EQ(qz_native({L"admin", L"enable", L"x", L"1"}).exit, 87u) << "not a camera index";
}

TEST_F(QzNativeTool, ACameraThatAnApplicationReceivesFromIsNeitherDisabledNorHidden) {
    ASSERT_EQ(qz_native({L"admin", L"enable", L"2", L"1"}).exit, 0u);
    ChildProcess app = capture(L"QZ RIVU 3");
    // The receiver must be visible before the next command, otherwise the disable would rightly
    // succeed.
    ASSERT_TRUE(testkit::wait_until([] { return usage_is(2, 0, 1); }, 30000)) << "the capture never started";

    auto before = snapshot();
    // 170 is ERROR_BUSY. Comparing the snapshots shows that the refusal came before anything was
    // written, not halfway through.
    EXPECT_EQ(qz_native({L"admin", L"enable", L"2", L"0"}).exit, 170u);
    EXPECT_EQ(snapshot(), before);

    // Disabled in the settings but still listed: a sync would hide it.
    HKEY key = nullptr;
    // KEY_WOW64_64KEY selects the 64-bit view whatever the bitness of this test.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB\\QZ RIVU", 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key),
              0);
    const DWORD enabled = 0b001;
    RegSetValueExW(key, L"EnabledMask", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enabled), sizeof enabled);
    RegCloseKey(key);
    // Taken again because the edit above has itself changed the registry.
    before = snapshot();
    EXPECT_EQ(qz_native({L"admin", L"sync"}).exit, 170u);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(qz::capture::listed_video_device_names(), std::vector<std::wstring>({L"QZ RIVU", L"QZ RIVU 3"}));

    app.kill();
    // A killed process does no orderly shutdown, so the test polls until the camera no longer
    // counts it as a receiver; the same sync then goes through.
    ASSERT_TRUE(testkit::wait_until([] { return usage_is(2, 0, 0); }, 10000));
    EXPECT_EQ(qz_native({L"admin", L"sync"}).exit, 0u);
    EXPECT_EQ(qz::capture::listed_video_device_names(), std::vector<std::wstring>({L"QZ RIVU"}));
}

TEST_F(QzNativeTool, UsageAndAppsReportTheCapturingApplicationAndTheProducer) {
    const std::wstring stop = L"Local\\QZTest.NativeTool." + std::to_wstring(GetCurrentProcessId()) + L".Stop";
    // Manual-reset and created before the producer starts: once set it stays set, so the stop is
    // seen even by a producer that begins waiting later. The process id in the name keeps separate
    // runs apart.
    qz::UniqueHandle stop_event(CreateEventW(nullptr, TRUE, FALSE, stop.c_str()));
    // The producer's --camera counts from 1, the usage queries from 0: camera 1 here is index 0
    // below.
    ChildProcess producer =
        ChildProcess::spawn(L"qz_test_producer.exe",
                            {L"--camera", L"1", L"--format", L"nv12", L"--size", L"640x360", L"--stop-event", stop});
    ASSERT_TRUE(testkit::wait_until([] { return usage_is(0, 1, 0); }, 30000)) << "the producer never went live";
    EXPECT_EQ(qz_native({L"usage", L"0"}).out, "producer 1 consumer 0 busy 1\n");

    ChildProcess app = capture(L"QZ RIVU", L"NV12");
    ASSERT_TRUE(testkit::wait_until([] { return usage_is(0, 1, 1); }, 30000)) << "the capture never started";
    EXPECT_EQ(qz_native({L"usage", L"0"}).out, "producer 1 consumer 1 busy 1\n");
    // One line per process: its id, its number of live graphs, its executable name.
    EXPECT_EQ(qz_native({L"apps", L"0"}).out, std::to_string(app.pid()) + " 1 qz-capture.exe\n");
    EXPECT_EQ(qz_native({L"apps", L"1"}).out, "") << "another camera";

    app.kill();
    SetEvent(stop_event.get());
    ASSERT_TRUE(producer.wait(30000));
    ASSERT_TRUE(testkit::wait_until([] { return usage_is(0, 0, 0); }, 10000));
    EXPECT_EQ(qz_native({L"usage", L"0"}).out, "producer 0 consumer 0 busy 0\n");
    EXPECT_EQ(qz_native({L"apps", L"0"}).out, "");
}

// With the 32-bit module registered too, every change reaches the 32-bit
// view: 32-bit applications list and open the cameras that the
// administration enables, under the names it gives them.
TEST_F(QzNativeTool, ThirtyTwoBitApplicationsSeeWhatTheAdministrationRegisters) {
    using Names = std::vector<std::string>;
    ASSERT_EQ(regsvr32(false, Bitness::x86), 0u);
    ASSERT_EQ(qz::test::listed_by(Bitness::x86), Names({"QZ RIVU"}));

    ASSERT_EQ(qz_native({L"admin", L"enable", L"2", L"1"}).exit, 0u);
    EXPECT_EQ(qz::test::listed_by(Bitness::x86), Names({"QZ RIVU", "QZ RIVU 3"}));
    EXPECT_EQ(qz::test::listed_by(Bitness::x64), Names({"QZ RIVU", "QZ RIVU 3"}));
    qz::test::ToolRun shot = qz::test::run_capture_tool(Bitness::x86, {L"--device", L"QZ RIVU 3", L"--seconds", L"1"});
    EXPECT_EQ(shot.exitCode, 0u) << shot.out;

    // The 32-bit view's entry is renamed as the 64-bit one is.
    EXPECT_EQ(qz_native({L"admin", L"rename", L"2", L"演播室"}).exit, 0u);
    // The path spells out the 32-bit view, so it can be read without a view flag. The first GUID
    // is DirectShow's video input device category, the second the entry of camera index 2.
    const std::wstring entry =
        L"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance\\"
        L"{F357F805-636A-428B-96CE-3880355287AF}";
    wchar_t name[64] = {};
    // In bytes, not characters, as RegGetValueW expects.
    DWORD size = sizeof name;
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, entry.c_str(), L"FriendlyName", RRF_RT_REG_SZ, nullptr, name, &size), 0);
    EXPECT_STREQ(name, L"演播室");

    EXPECT_EQ(qz_native({L"admin", L"enable", L"2", L"0"}).exit, 0u);
    EXPECT_EQ(qz::test::listed_by(Bitness::x86), Names({"QZ RIVU"}));
    EXPECT_EQ(qz::test::listed_by(Bitness::x64), Names({"QZ RIVU"}));
}

TEST_F(QzNativeTool, Readable) {
    // The tool's own executable serves as a file that is certain to exist.
    EXPECT_EQ(qz_native({L"readable", testkit::executable_dir() + L"qz-native.exe"}).out, "1\n");
    EXPECT_EQ(qz_native({L"readable", testkit::executable_dir() + L"missing.png"}).out, "0\n");
    EXPECT_EQ(qz_native({L"readable"}).exit, 87u);
}

}  // namespace
