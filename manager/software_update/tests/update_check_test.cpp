// The update check over a scripted releases endpoint: the same answer
// rules as release content's open (a status other than 200, a type or a
// length that the open refuses is refused here too), every outcome handed
// to release content, and what a check keeps of the stored release.
#include "manager/release_content/http/tests/fake_http_client.h"
#include "manager/software_update/update_check.h"
#include "manager/update_manifest/tests/manifest_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace qz::update {
namespace {

using content::test::FakeHttpClient;
using content::test::ScriptedResponse;

const std::string kUrl = "https://" + test::test_settings().hosts.apiHost +
                         "/v1/public/product-releases/rivu?contentProfile=vennadel-release-content-v1";

class UpdateCheckTest : public ::testing::Test {
protected:
    FakeHttpClient http;
    std::vector<std::thread> threads;
    std::vector<content::ReleaseOutcome> refreshed;
    manager::ReleaseSettings settings = test::test_settings();
    UpdateState state;

    ~UpdateCheckTest() override {
        for (auto& t : threads) t.join();
    }

    UpdateCheckContext context() {
        return {http, settings,
                [this](std::function<void()> job) {
                    threads.emplace_back(std::move(job));
                    return true;
                },
                [this](const content::ReleaseOutcome& o) { refreshed.push_back(o); },
                [] { return std::optional<uint64_t>(test::kNow); }};
    }

    void serve(const Json& windows, const std::string& type = "application/json", int status = 200) {
        const std::string body = test::answer(test::header_json(), test::claims_json(test::kNow, windows));
        http.answer(kUrl, {status, {{"Content-Type", type}, {"Content-Length", std::to_string(body.size())}}, {body}});
    }

    std::string check() {
        const auto r = run_update_check(state, context());
        return r ? "ok" : std::string(update_error_text(r.error()));
    }
};

TEST_F(UpdateCheckTest, TheAnswerRulesAreTheOpensRules) {
    struct Case {
        const char* name;
        std::string type;
        int status;
        const char* expected;
    };
    const Case cases[] = {
        {"json", "application/json", 200, "ok"},
        {"json utf-8", "application/json; charset=utf-8", 200, "ok"},
        {"json utf-8 without the blank", "application/json;charset=utf-8", 200, "UPDATE_NETWORK_FAILED"},
        {"text", "text/plain", 200, "UPDATE_NETWORK_FAILED"},
        {"203", "application/json", 203, "UPDATE_NETWORK_FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refreshed.clear();
        serve(test::windows_release(), c.type, c.status);
        EXPECT_EQ(check(), c.expected);
        // Every outcome reaches release content, the release or the code.
        ASSERT_EQ(refreshed.size(), 1u);
        EXPECT_EQ(std::holds_alternative<UpdateRelease>(refreshed[0]), std::string(c.expected) == "ok");
    }
    const std::string big(131'073, ' ');
    http.answer(kUrl, {200, {{"Content-Type", "application/json"}}, {big}});
    EXPECT_EQ(check(), "UPDATE_MANIFEST_INVALID");
    http.answer(kUrl, {200, {{"Content-Type", "application/json"}, {"Content-Length", "10"}}, {"{}"}});
    EXPECT_EQ(check(), "UPDATE_NETWORK_FAILED");
}

TEST_F(UpdateCheckTest, WhatACheckKeepsOfTheStoredRelease) {
    serve(test::windows_release("1.3.0"));
    ASSERT_EQ(check(), "ok");
    {
        auto m = state.lock();
        (*m)->phase = UpdatePhase::Ready;
        (*m)->installerPath = L"C:\\updates\\x.exe";
        (*m)->downloaded = 5;
    }
    // The same release again keeps the download.
    ASSERT_EQ(check(), "ok");
    EXPECT_EQ((*state.lock())->phase, UpdatePhase::Ready);
    // An older one is refused and changes nothing.
    serve(test::windows_release("1.2.10"));
    EXPECT_EQ(check(), "UPDATE_RELEASE_CHANGED");
    EXPECT_EQ((*state.lock())->release->version, "1.3.0");
    // A newer one resets the download.
    serve(test::windows_release("1.4.0"));
    ASSERT_EQ(check(), "ok");
    EXPECT_EQ((*state.lock())->phase, UpdatePhase::Idle);
    EXPECT_EQ((*state.lock())->downloaded, 0u);

    const auto status = read_update_status(state, settings.running);
    ASSERT_TRUE(status);
    std::vector<std::string> keys;
    for (auto it = status->begin(); it != status->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"currentVersion", "currentRevision", "release", "available", "phase",
                                              "downloaded"}));
    EXPECT_EQ((*status)["available"], true);
    EXPECT_EQ(release_for_file(state, test::kFileId, settings.running)->version, "1.4.0");
    EXPECT_EQ(release_for_file(state, "other", settings.running).error(), UpdateError::ReleaseChanged);
}

}  // namespace
}  // namespace qz::update
