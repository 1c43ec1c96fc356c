// The hand-off over fakes: the verified file held open (no writer, no
// delete) while the installer starts; the snapshot, usage and elevation
// refusals with what each keeps; the control host stopped and the manager
// ended; an install without a started control host.
#include "manager/software_update/tests/update_fixture.h"
#include "manager/software_update/update_install.h"

#include <deque>

namespace qz::update::test {
namespace {

class ScriptedControl final : public InstallPlatform {
public:
    bool started = true;
    bool poisoned = false;
    // The replies (or failure texts) of the exchanges, in order.
    std::deque<content::Result<Json, std::string>> replies;
    std::vector<Json> sent;
    bool shutDown = false;
    intptr_t launchResult = 42;
    std::function<void(const std::wstring& path)> duringLaunch;
    std::vector<std::pair<std::wstring, std::wstring>> launches;
    uintptr_t owner = 0;
    int exits = 0;
    bool lockedDuringLaunch = false;
    bool locked = false;

    std::unique_ptr<HeldControl> lock_control() override {
        if (poisoned) return nullptr;
        return std::make_unique<Held>(*this);
    }
    intptr_t launch_elevated(uintptr_t window, const std::wstring& path, const std::wstring& parameters) override {
        owner = window;
        lockedDuringLaunch = locked;
        launches.emplace_back(path, parameters);
        if (duringLaunch) duringLaunch(path);
        return launchResult;
    }
    uint32_t process_id() const override { return 4242; }
    void exit_manager() override {
        EXPECT_FALSE(locked);  // the connection's lock is released first
        ++exits;
    }

private:
    class Held final : public HeldControl {
    public:
        explicit Held(ScriptedControl& c) : c_(c) { c_.locked = true; }
        ~Held() override { c_.locked = false; }
        bool host_started() const override { return c_.started; }
        content::Result<Json, std::string> exchange(const Json& request) override {
            c_.sent.push_back(request);
            if (c_.replies.empty()) return std::string("no reply scripted");
            auto r = std::move(c_.replies.front());
            c_.replies.pop_front();
            return r;
        }
        void mark_shut_down() override { c_.shutDown = true; }

    private:
        ScriptedControl& c_;
    };
};

Json snapshot(bool media, bool pending) {
    return {{"ok", true}, {"state", {{"mediaRunning", media}, {"pending", pending}}}};
}

class UpdateInstall : public UpdateFixture {
protected:
    ScriptedControl platform;

    void SetUp() override {
        offer();
        ASSERT_EQ(check(), "ok");
        http.answer(installer_url(), installer_response(installer));
        ASSERT_EQ(download(), "ready");
    }

    std::string install() {
        const auto r = run_update_install(state, work(), platform, kFileId, 0x1234);
        return r ? "ok" : r.error();
    }
};

TEST_F(UpdateInstall, TheVerifiedFileStartsElevatedHeldOpenThenTheHostStopsAndTheManagerEnds) {
    const std::wstring path = *installer_path();
    platform.replies = {snapshot(false, false), Json{{"ok", true}}};
    content::FsStatus write = content::FsStatus::Ok, remove = content::FsStatus::Ok;
    platform.duringLaunch = [&](const std::wstring& p) {
        auto writer = fs->open(p, content::OpenMode::NewPart);
        write = writer ? content::FsStatus::Ok : writer.error();
        remove = fs->delete_file(p);
    };
    ASSERT_EQ(install(), "ok");
    ASSERT_EQ(platform.launches.size(), 1u);
    EXPECT_EQ(platform.launches[0].first, path);
    EXPECT_EQ(platform.launches[0].second,
              L"/MANAGERUPDATE=1 /MANAGERPID=4242 /NOCLOSEAPPLICATIONS /NORESTARTAPPLICATIONS /NORESTART");
    EXPECT_EQ(platform.owner, 0x1234u);
    // Nothing could change the file between its check and the start.
    EXPECT_NE(write, content::FsStatus::Ok);
    EXPECT_EQ(remove, content::FsStatus::Sharing);
    EXPECT_TRUE(platform.lockedDuringLaunch);
    ASSERT_EQ(platform.sent.size(), 2u);
    EXPECT_EQ(platform.sent[0], (Json{{"op", "snapshot"}}));
    EXPECT_EQ(platform.sent[1], (Json{{"op", "shutdown"}, {"stopMedia", true}}));
    EXPECT_TRUE(platform.shutDown);
    EXPECT_EQ(platform.exits, 1);
    EXPECT_EQ(fs->open_handles(path), 0u);
    EXPECT_TRUE(fs->exists(path));  // the installer runs it
}

TEST_F(UpdateInstall, WithoutAStartedControlHostTheUsageQueryLeadsStraightToTheStart) {
    platform.started = false;
    ASSERT_EQ(install(), "ok");
    EXPECT_TRUE(platform.sent.empty());
    EXPECT_EQ(platform.launches.size(), 1u);
    EXPECT_EQ(platform.exits, 1);
}

TEST_F(UpdateInstall, RefusalsKeepTheDownloadReady) {
    struct Case {
        const char* name;
        std::deque<content::Result<Json, std::string>> replies;
        uint32_t consumer;
        intptr_t launch;
        const char* expected;
        size_t launches;
    };
    Json absent = snapshot(false, false);
    absent["state"].erase("pending");
    Json falsy = snapshot(false, false);
    falsy["state"]["mediaRunning"] = 0;
    const Case cases[] = {
        {"media running", {snapshot(true, false)}, 0, 42, "UPDATE_CAMERAS_BUSY", 0},
        {"pending", {snapshot(false, true)}, 0, 42, "UPDATE_CAMERAS_BUSY", 0},
        {"pending absent", {absent}, 0, 42, "UPDATE_CAMERAS_BUSY", 0},
        {"0 for false", {falsy}, 0, 42, "UPDATE_CAMERAS_BUSY", 0},
        {"snapshot not ok", {Json{{"ok", false}}}, 0, 42, "UPDATE_CAMERAS_BUSY", 0},
        {"connection failed", {std::string("控制主机已退出。")}, 0, 42, "控制主机已退出。", 0},
        {"camera received", {snapshot(false, false)}, 1, 42, "UPDATE_CAMERAS_BUSY", 0},
        {"elevation refused", {snapshot(false, false)}, 0, 5, "UPDATE_INSTALL_CANCELLED", 1},
        {"shutdown refused", {snapshot(false, false), Json{{"ok", false}}}, 0, 42, "UPDATE_CAMERAS_BUSY", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.replies = c.replies;
        platform.launches.clear();
        platform.launchResult = c.launch;
        cameras[3].consumer = c.consumer;
        EXPECT_EQ(install(), c.expected);
        EXPECT_EQ(platform.launches.size(), c.launches);
        EXPECT_EQ(platform.exits, 0);
        EXPECT_FALSE(platform.shutDown);
        EXPECT_EQ(phase(), UpdatePhase::Ready);
        EXPECT_TRUE(installer_path());
    }
    platform.poisoned = true;
    EXPECT_EQ(install(), "UPDATE_UNAVAILABLE");
    EXPECT_EQ(phase(), UpdatePhase::Ready);
}

TEST_F(UpdateInstall, AnAlteredOrMissingFileResetsTheDownload) {
    std::string edited = installer;
    edited[5] = 'x';
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: deleted
        const char* expected;
    };
    const Case cases[] = {
        {"edited", edited, "UPDATE_HASH_MISMATCH"},
        {"shorter", installer.substr(1), "UPDATE_HASH_MISMATCH"},
        {"deleted", std::nullopt, "UPDATE_CACHE_FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(download(), "ready");
        const std::wstring file = *installer_path();
        fs->delete_file(file);
        if (c.content) fs->add_file(file, *c.content);
        EXPECT_EQ(install(), c.expected);
        EXPECT_EQ(phase(), UpdatePhase::Idle);
        EXPECT_EQ(downloaded(), 0u);
        EXPECT_FALSE(installer_path());
        EXPECT_TRUE(platform.launches.empty());
    }
    EXPECT_EQ(install(), "UPDATE_DOWNLOAD_FIRST");
    EXPECT_EQ(run_update_install(state, work(), platform, "bbbbbbbb-bbbb-4ccc-8ddd-eeeeeeeeeeee", 1).error(),
              "UPDATE_RELEASE_CHANGED");
}

}  // namespace
}  // namespace qz::update::test
