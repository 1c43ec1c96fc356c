// Software update in the running manager under Wine, against the local
// release service: no newer release; a download with progress to "ready";
// every wrong body or length and a cancel end in their code with the
// partial file deleted; the refusals of an install (a camera received,
// local media running, elevation refused) keep "ready"; an install with
// the cameras idle starts the stand-in installer with the hand-off
// parameters, stops the control host and ends the manager with 0.
#include "manager/tests/running_manager.h"

#include "channel/object_names.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace qz::manager::test {
namespace {

std::string narrow_ascii(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// A Windows path on drive Z: as the Linux service opens it.
std::string linux_path(const std::wstring& windows) {
    // Drops the drive letter and colon and turns the slashes, so "Z:\home\a.exe" becomes
    // "/home/a.exe". The path must be on Z:, since Wine maps that drive to the Linux root.
    std::string path = narrow_ascii(windows.substr(2));
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::wstring standin_installer() {
    return std::filesystem::path(testkit::executable_dir() + L"qz_standin_installer.exe").wstring();
}

std::vector<std::wstring> names_in(const std::wstring& folder) {
    std::vector<std::wstring> names;
    // Partial files are listed as well, so an empty list shows that neither a finished nor a
    // partial download is left.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().wstring());
    return names;
}

class SoftwareUpdateManager : public ::testing::Test {
protected:
    std::wstring updates = fresh_folder(L"updates");
    // The record lies outside the updates folder, so it does not show up among the downloads.
    // Until an installer writes it the file is absent, which read_file gives as an empty text.
    std::wstring record = fresh_folder(L"record") + L"\\installer.txt";

    // The standard release, its installer `installer`, faults on its download.
    static void serve(Json installer, Json faults = Json::object()) {
        Json scenario = standard_scenario();
        scenario["installer"] = std::move(installer);
        // The whole fault list is replaced, so a call without faults also clears those of the call
        // before.
        scenario["faults"] = {{"installer", std::move(faults)}};
        service().write_scenario(scenario);
    }

    std::unique_ptr<RunningManager> start(std::map<std::wstring, std::wstring> environment = {},
                                          std::wstring exe = {}) {
        // The path goes through the manager's environment because the test does not start the
        // installer itself; the manager does.
        environment[L"QZ_STANDIN_INSTALLER_RECORD"] = record;
        auto m = std::make_unique<RunningManager>(RunningManager::Options{fresh_folder(L"release-content"),
                                                                          {{"updatesFolder", narrow_ascii(updates)}},
                                                                          std::move(environment),
                                                                          std::move(exe)});
        EXPECT_TRUE(m->ready());
        return m;
    }

    // Check and download to "ready"; the status.
    static Json check_and_download(RunningManager& m) {
        const Json checked = m.call("software_update_check");
        EXPECT_EQ(checked.value("available", false), true) << checked.dump();
        // The call comes back when the download has ended, so the phase in its answer is already
        // the final one and no polling is needed.
        const Json ready = m.call("software_update_download", {{"fileId", kStandardFileId}});
        EXPECT_EQ(ready.value("phase", ""), "ready") << ready.dump();
        return ready;
    }

    static std::string phase(RunningManager& m) { return m.call("software_update_status").value("phase", ""); }
};

TEST_F(SoftwareUpdateManager, NoNewerReleaseIsNotAvailable) {
    Json scenario = standard_scenario();
    scenario["release"]["version"] = "1.2.9";
    // The running manager is 1.2.9 revision 1, and the standard scenario's revision 2 would lie
    // above it. The member is removed so that the offered release is not newer in either part.
    scenario["release"].erase("buildRevision");
    service().write_scenario(scenario);
    const auto m = start();
    const Json status = m->call("software_update_check");
    EXPECT_EQ(status["available"], false) << status.dump();
    EXPECT_EQ(status["release"]["version"], "1.2.9");
    // With nothing newer on offer, the download is refused even for the file id that the service
    // names.
    EXPECT_EQ(error_of(m->call("software_update_download", {{"fileId", kStandardFileId}})), "UPDATE_RELEASE_CHANGED");
}

TEST_F(SoftwareUpdateManager, AnIdleInstallStartsTheInstallerStopsTheHostAndEndsTheManager) {
    const std::string bytes = read_file(standin_installer());
    serve({{"file", linux_path(standin_installer())}});
    const auto m = start();
    const Json ready = check_and_download(*m);
    EXPECT_EQ(ready["downloaded"], bytes.size());
    // Exactly one name means that the finished installer is there and no partial file is left
    // beside it.
    const auto names = names_in(updates);
    ASSERT_EQ(names.size(), 1u);
    const std::wstring installer = updates + L"\\" + names[0];
    EXPECT_EQ(read_file(installer), bytes);

    // A started control host is asked for its state, then stopped.
    const Json snapshot = m->call("control", {{"request", {{"op", "snapshot"}}}});
    ASSERT_EQ(snapshot.value("ok", false), true) << snapshot.dump();
    const DWORD host = find_control_host(m->launch->pid());
    ASSERT_NE(host, 0u);
    // The handle is opened while the host is still running. It keeps the process waitable after
    // its end, whereas the bare id could no longer be opened or could belong to another process by
    // then.
    const UniqueHandle hostProcess(OpenProcess(SYNCHRONIZE, FALSE, host));

    // The answer is ignored and its wait kept short, because the manager ends as part of this
    // command and may close the connection before it replies.
    m->page->invoke("software_update_install", {{"fileId", kStandardFileId}}, 2000);
    ASSERT_TRUE(m->launch->wait_exit(30000));
    EXPECT_EQ(m->launch->exit_code(), 0u);
    EXPECT_EQ(WaitForSingleObject(hostProcess.get(), 15000), WAIT_OBJECT_0);
    // The installer runs on its own after the manager has ended, so its record is waited for. The
    // line break closes the line; waiting for it avoids comparing a half-written one.
    ASSERT_TRUE(testkit::wait_until([&] { return read_file(record).find('\n') != std::string::npos; }, 15000));
    const std::string line = read_file(record);
    const std::string parameters = " /MANAGERUPDATE=1 /MANAGERPID=" + std::to_string(m->launch->pid()) +
                                   " /NOCLOSEAPPLICATIONS /NORESTARTAPPLICATIONS /NORESTART\n";
    // Guards the subtraction in the next check, which would wrap if the line were shorter than the
    // parameters.
    ASSERT_GT(line.size(), parameters.size());
    // The end of the line is compared exactly, line break included, so a further parameter after
    // these would fail. The part before them is checked for the file name alone, as its full form
    // depends on the folder.
    EXPECT_EQ(line.substr(line.size() - parameters.size()), parameters);
    EXPECT_NE(line.find(narrow_ascii(names[0])), std::string::npos) << line;
}

TEST_F(SoftwareUpdateManager, AWrongBodyOrLengthEndsInItsCodeWithThePartialFileDeleted) {
    const Json installer = {{"size", 300'000}, {"seed", "installer"}};
    const std::string size = "300000";
    struct Case {
        const char* name;
        Json fault;
        const char* expected;
    };
    // The cases fall into two groups. Bodies with wrong, extra or missing bytes end as a hash
    // mismatch, also when the transfer itself was cut. A bad status or a length header that is
    // doubled, signed or unlike the release's 300,000 bytes ends as a network failure.
    const Case cases[] = {
        {"digest", {{"body", "digest"}}, "UPDATE_HASH_MISMATCH"},
        {"one byte more", {{"body", "long"}}, "UPDATE_HASH_MISMATCH"},
        {"cut body", {{"body", "short"}}, "UPDATE_HASH_MISMATCH"},
        {"cut chunked body", {{"cutChunked", true}}, "UPDATE_HASH_MISMATCH"},
        {"another length", {{"contentLength", "300001"}}, "UPDATE_NETWORK_FAILED"},
        {"two lengths", {{"contentLengthTwice", {size, size}}}, "UPDATE_NETWORK_FAILED"},
        {"a signed length", {{"contentLength", "+" + size}}, "UPDATE_NETWORK_FAILED"},
        {"status 500", {{"status", 500}}, "UPDATE_NETWORK_FAILED"},
    };
    // The release is checked once, without a fault. The loop then changes the fault on the
    // download alone, so that single check stays good for the cases that follow.
    serve(installer);
    const auto m = start();
    ASSERT_EQ(m->call("software_update_check").value("available", false), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(installer, c.fault);
        EXPECT_EQ(error_of(m->call("software_update_download", {{"fileId", kStandardFileId}})), c.expected);
        EXPECT_TRUE(names_in(updates).empty());
        // Back in "idle" the manager accepts the next download, so the cases can share one process
        // and a failure in one does not block the next.
        EXPECT_EQ(phase(*m), "idle");
    }
}

TEST_F(SoftwareUpdateManager, ACancelEndsTheDownloadAtTheNextChunk) {
    // 8 MiB at 2 MiB a second take about four seconds, which leaves time to see progress, try a
    // second check and cancel before the download is complete.
    constexpr uint64_t kSize = 8 << 20;
    serve({{"size", kSize}, {"seed", "slow"}}, {{"rate", 2 << 20}});
    const auto m = start();
    ASSERT_EQ(m->call("software_update_check").value("available", false), true);
    // The download call blocks until the end, so it runs on another thread while this one sends
    // the status, check and cancel commands through the same page.
    auto download = std::async(std::launch::async, [&] {
        return m->call("software_update_download", {{"fileId", kStandardFileId}}, 60000);
    });
    // Progress shows while it runs.
    ASSERT_TRUE(testkit::wait_until(
        [&] { return m->call("software_update_status").value("downloaded", uint64_t{0}) > 0; }, 20000));
    EXPECT_EQ(phase(*m), "downloading");
    EXPECT_EQ(m->call("software_update_check"), (Json{{"error", "UPDATE_IN_PROGRESS"}}));
    // The cancel itself answers with null. The outcome reaches the page through the download call
    // that is still waiting, so that one carries the code.
    EXPECT_TRUE(m->call("software_update_cancel").is_null());
    EXPECT_EQ(error_of(download.get()), "UPDATE_CANCELLED");
    const Json status = m->call("software_update_status");
    EXPECT_EQ(status["phase"], "idle");
    // The count survives the cancel. A value strictly between 0 and the full size shows that the
    // download was stopped on its way and did not run to the end first.
    EXPECT_GT(status["downloaded"].get<uint64_t>(), 0u);
    EXPECT_LT(status["downloaded"].get<uint64_t>(), kSize);
    EXPECT_TRUE(names_in(updates).empty());
}

TEST_F(SoftwareUpdateManager, AReceivedCameraOrARefusedElevationKeepsTheDownloadReady) {
    serve({{"file", linux_path(standin_installer())}});
    // The variable makes the manager treat the elevation as refused, so the install can be
    // followed that far without a prompt.
    const auto m = start({{L"QZ_MANAGER_REFUSE_ELEVATION", L"1"}});
    check_and_download(*m);
    const Json install = {{"fileId", kStandardFileId}};
    {
        // A receiving application is starting up on camera 0.
        const UniqueHandle receiver(CreateEventW(nullptr, TRUE, TRUE, consumer_lease_name(0).c_str()));
        // The event exists as long as this handle is open, and the block is there to end it. After
        // the closing brace camera 0 is free again, so the next install gets past the camera
        // check.
        ASSERT_TRUE(receiver);
        EXPECT_EQ(error_of(m->call("software_update_install", install)), "UPDATE_CAMERAS_BUSY");
        // Counted just before the refused download. The same number afterwards shows that the
        // refusal came without a request for the installer, and the file already fetched stays in
        // use.
        const size_t downloads = service().count_requests("/releases/rivu/");
        EXPECT_EQ(error_of(m->call("software_update_download", install)), "UPDATE_CAMERAS_BUSY");
        EXPECT_EQ(service().count_requests("/releases/rivu/"), downloads);
        EXPECT_EQ(phase(*m), "ready");
    }
    // The different code shows how far this install came: past the cameras and up to the
    // elevation.
    EXPECT_EQ(error_of(m->call("software_update_install", install)), "UPDATE_INSTALL_CANCELLED");
    EXPECT_EQ(phase(*m), "ready");
    // A wait of 0 only asks for the present state: the manager must still be running after the
    // refusals. The empty record then shows that no installer was started.
    EXPECT_FALSE(m->launch->wait_exit(0));
    EXPECT_TRUE(read_file(record).empty());
}

TEST_F(SoftwareUpdateManager, LocalMediaRunningRefusesTheInstall) {
    // The manager beside a control host that reports local media running.
    const std::wstring folder = fresh_folder(L"media-running");
    // The manager gets a folder of its own, so that the control host beside it can be exchanged
    // without touching the one in the build tree.
    ASSERT_TRUE(place_manager(folder));
    // The test host is copied under the real host's file name, as the manager is expected to start
    // the one next to it.
    ASSERT_TRUE(CopyFileW((testkit::executable_dir() + L"qz_fault_control_host.exe").c_str(),
                          (folder + L"\\QZVCAMControlHost.exe").c_str(), FALSE));
    serve({{"file", linux_path(standin_installer())}});
    // The mode is set in the manager's environment, from which the control host it starts takes it
    // over.
    const auto m = start({{L"QZ_FAULT_MODE", L"media-running"}}, folder + L"\\QZVCAMManager.exe");
    check_and_download(*m);
    // Confirms that the reported state has reached the manager before the install is tried.
    // Otherwise the refusal below could not be put down to the running media.
    EXPECT_EQ(m->call("control", {{"request", {{"op", "snapshot"}}}})["state"]["mediaRunning"], true);
    EXPECT_EQ(error_of(m->call("software_update_install", {{"fileId", kStandardFileId}})), "UPDATE_CAMERAS_BUSY");
    EXPECT_EQ(phase(*m), "ready");
    EXPECT_TRUE(read_file(record).empty());
}

}  // namespace
}  // namespace qz::manager::test
