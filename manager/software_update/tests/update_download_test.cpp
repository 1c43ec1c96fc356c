// The installer's download over a scripted downloads host: the verified
// file and phase "ready"; every way a body or its length can be wrong ends
// in its code with the partial file deleted; a cancel at the next chunk;
// the refusals before any transfer.
#include "manager/software_update/tests/update_fixture.h"

namespace qz::update::test {
namespace {

class UpdateDownload : public UpdateFixture {
protected:
    void SetUp() override {
        offer();
        ASSERT_EQ(check(), "ok");
    }
};

TEST_F(UpdateDownload, AVerifiedDownloadIsReadyUnderAFreshNameInTheUpdatesFolder) {
    http.answer(installer_url(), installer_response(installer));
    ASSERT_EQ(download(), "ready");
    EXPECT_EQ(downloaded(), installer.size());
    const auto path = installer_path();
    ASSERT_TRUE(path);
    const auto names = fs->names(kUpdates);
    ASSERT_EQ(names.size(), 1u);
    // "<uuid v4>-<fileName>"
    const std::wstring name = names[0];
    EXPECT_EQ(*path, kUpdates + L"\\" + name);
    EXPECT_EQ(name.substr(36), L"-QZ-RIVU-1.3.0-Windows-Installer-r2.exe");
    EXPECT_EQ(name[14], L'4');
    EXPECT_EQ(fs->content(*path), installer);
    // The download re-checks the release first.
    EXPECT_EQ(http.requests(installer_url()), 1u);

    // A second download draws a new name and never overwrites the first.
    ASSERT_EQ(download(), "ready");
    EXPECT_EQ(fs->names(kUpdates).size(), 2u);
    EXPECT_NE(*installer_path(), *path);
}

TEST_F(UpdateDownload, AWrongBodyOrLengthEndsInItsCodeAndLeavesNoFile) {
    std::string flipped = installer;
    flipped[kInstallerChunk + 7] ^= 0x01;
    struct Case {
        const char* name;
        ScriptedResponse response;
        const char* expected;
        bool readsBody;
    };
    auto with_length = [&](std::vector<std::string> values) {
        ScriptedResponse r = installer_response(installer);
        r.headers.resize(1);
        for (auto& v : values) r.headers.push_back({"Content-Length", v});
        return r;
    };
    ScriptedResponse longer = installer_response(installer + "x");
    longer.headers.resize(1);  // close-delimited: one byte past sizeBytes
    ScriptedResponse cut = installer_response(installer.substr(0, installer.size() - 1));
    cut.headers.resize(1);  // a chunked body that ended early
    ScriptedResponse failed = installer_response(installer.substr(0, 2 * kInstallerChunk));
    failed.headers.resize(1);
    failed.endFailure = content::HttpFailure::Timeout;
    ScriptedResponse missing{404, {}, {"not found"}, {}, {}, {}};
    ScriptedResponse refused = installer_response(installer);
    refused.sendFailure = content::HttpFailure::Network;
    const Case cases[] = {
        {"one byte more", longer, "UPDATE_HASH_MISMATCH", true},
        {"digest", installer_response(flipped), "UPDATE_HASH_MISMATCH", true},
        {"cut body", cut, "UPDATE_HASH_MISMATCH", true},
        {"read failure", failed, "UPDATE_NETWORK_FAILED", true},
        {"announced length not sizeBytes", with_length({std::to_string(installer.size() + 1)}), "UPDATE_NETWORK_FAILED",
         false},
        {"two lengths", with_length({std::to_string(installer.size()), std::to_string(installer.size())}),
         "UPDATE_NETWORK_FAILED", false},
        {"length with a sign", with_length({"+" + std::to_string(installer.size())}), "UPDATE_NETWORK_FAILED", false},
        {"empty length", with_length({""}), "UPDATE_NETWORK_FAILED", false},
        {"status 404", missing, "UPDATE_NETWORK_FAILED", false},
        {"not sent", refused, "UPDATE_NETWORK_FAILED", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t reads = 0;
        ScriptedResponse counted = c.response;
        counted.beforeRead = [&reads](size_t) { ++reads; };
        http.answer(installer_url(), counted);
        EXPECT_EQ(download(), c.expected);
        EXPECT_EQ(reads > 0, c.readsBody);
        EXPECT_TRUE(fs->names(kUpdates).empty());
        EXPECT_EQ(phase(), UpdatePhase::Idle);
        EXPECT_FALSE(installer_path());
    }
}

TEST_F(UpdateDownload, ACancelEndsTheDownloadAtTheNextChunk) {
    // A cancel sent while nothing downloads is cleared by the next download.
    state.cancelRequested = true;
    ScriptedResponse r = installer_response(installer);
    r.beforeRead = [this](size_t chunk) {
        if (chunk == 2) state.cancelRequested = true;
    };
    http.answer(installer_url(), r);
    EXPECT_EQ(download(), "UPDATE_CANCELLED");
    // The chunk being read when the cancel came is the last one.
    EXPECT_EQ(downloaded(), 3 * kInstallerChunk);  // the last count stays
    EXPECT_EQ(phase(), UpdatePhase::Idle);
    EXPECT_TRUE(fs->names(kUpdates).empty());
}

TEST_F(UpdateDownload, RefusalsBeforeAnyTransfer) {
    http.answer(installer_url(), installer_response(installer));
    EXPECT_EQ(run_update_download(state, work(), "bbbbbbbb-bbbb-4ccc-8ddd-eeeeeeeeeeee", kUpdates).error(),
              UpdateError::ReleaseChanged);
    // A camera with a receiving application: no network access at all.
    const size_t sent = http.sent().size();
    cameras[2].consumer = 1;
    EXPECT_EQ(download(), "UPDATE_CAMERAS_BUSY");
    EXPECT_EQ(http.sent().size(), sent);
    cameras[2] = {};
    {
        const std::lock_guard held(state.operationLock);
        EXPECT_EQ(download(), "UPDATE_IN_PROGRESS");
    }
    // The service now offers another release.
    offer(installer.size() + 1);
    EXPECT_EQ(download(), "UPDATE_RELEASE_CHANGED");
    EXPECT_EQ(http.requests(installer_url()), 0u);
    UpdateState empty;
    EXPECT_EQ(run_update_download(empty, work(), kFileId, kUpdates).error(), UpdateError::CheckFirst);
    // An updates folder that cannot be made.
    fs->add_file(L"C:\\work\\data", "a file");
    offer();
    EXPECT_EQ(download(), "UPDATE_CACHE_FAILED");
    EXPECT_EQ(phase(), UpdatePhase::Idle);
}

}  // namespace
}  // namespace qz::update::test
