// The five commands as the router hands them out: only window "main" is
// served; arguments are refused before any work; cancel answers null at
// once and the next download clears it; a folder or window that cannot be
// had gives its code without a task.
#include "manager/software_update/tests/update_fixture.h"
#include "manager/software_update/update_command_table.h"

namespace qz::update::test {
namespace {

class NoPlatform final : public InstallPlatform {
public:
    std::unique_ptr<HeldControl> lock_control() override { return nullptr; }
    intptr_t launch_elevated(uintptr_t, const std::wstring&, const std::wstring&) override { return 0; }
    uint32_t process_id() const override { return 1; }
    void exit_manager() override {}
};

class UpdateCommands : public UpdateFixture {
protected:
    NoPlatform platform;
    manager::CommandRouter router;
    std::optional<std::wstring> folder = kUpdates;
    std::optional<uintptr_t> window = 0x10;
    int spawned = 0;

    void SetUp() override {
        add_software_update_commands(router, state,
                                     {work(), platform, [this] { return folder; }, [this] { return window; }},
                                     [this](std::function<void()> job) {
                                         ++spawned;
                                         job();
                                         return true;
                                     });
    }

    manager::CommandResult call(const std::string& name, Json args = Json::object(), const char* window = "main") {
        manager::CommandResult result = manager::CommandResult::failure("no answer");
        router.dispatch(name, {window, std::move(args)}, [&](manager::CommandResult r) { result = std::move(r); });
        return result;
    }
};

TEST_F(UpdateCommands, OnlyMainIsServedAndArgumentsAreRefusedFirst) {
    const Json file = {{"fileId", kFileId}};
    for (const char* name : {"software_update_status", "software_update_check", "software_update_download",
                             "software_update_cancel", "software_update_install"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(name, file, "about").error, "UPDATE_UNAVAILABLE");
    }
    EXPECT_EQ(call("software_update_download", {{"fileId", 7}}).error,
              "invalid args `fileId` for command `software_update_download`");
    EXPECT_EQ(call("software_update_install").error, "invalid args `fileId` for command `software_update_install`");
    folder.reset();
    EXPECT_EQ(call("software_update_download", file).error, "UPDATE_CACHE_FAILED");
    window.reset();
    EXPECT_EQ(call("software_update_install", file).error, "UPDATE_UNAVAILABLE");
    EXPECT_EQ(spawned, 0);

    const auto status = call("software_update_status");
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(status.value.dump(), R"({"currentVersion":"1.2.9","currentRevision":1,"release":null,)"
                                   R"("available":false,"phase":"idle","downloaded":0})");
}

TEST_F(UpdateCommands, ACancelWithNothingRunningIsNullAndTheNextDownloadClearsIt) {
    const auto cancelled = call("software_update_cancel");
    ASSERT_TRUE(cancelled.ok);
    EXPECT_TRUE(cancelled.value.is_null());
    EXPECT_TRUE(state.cancelRequested);
    offer();
    ASSERT_TRUE(call("software_update_check").ok);
    http.answer(installer_url(), installer_response(installer));
    const auto ready = call("software_update_download", {{"fileId", kFileId}});
    ASSERT_TRUE(ready.ok) << ready.error;
    EXPECT_EQ(ready.value["phase"], "ready");
    EXPECT_EQ(ready.value["release"]["sizeBytes"], installer.size());
}

}  // namespace
}  // namespace qz::update::test
