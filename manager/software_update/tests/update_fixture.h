#pragma once
// The update workers over fakes: a scripted releases endpoint offering a
// release whose installer is `installer`, the installer's own URL, an
// in-memory folder tree, scripted camera usage, and a pool that runs each
// job on a thread of its own.
#include "manager/release_content/blob_cache/tests/fake_cache_files.h"
#include "manager/release_content/http/tests/fake_http_client.h"
#include "manager/release_content/sha256.h"
#include "manager/software_update/update_download.h"
#include "manager/update_manifest/tests/manifest_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace qz::update::test {

using content::test::FakeCacheFileSystem;
using content::test::FakeHttpClient;
using content::test::ScriptedResponse;

inline const std::wstring kUpdates = L"C:\\work\\data\\updates";

class UpdateFixture : public ::testing::Test {
protected:
    FakeHttpClient http;
    std::shared_ptr<FakeCacheFileSystem> fs = std::make_shared<FakeCacheFileSystem>();
    std::vector<std::thread> threads;
    manager::ReleaseSettings settings = test_settings();
    UpdateState state;
    std::array<CameraUsage, kCameraCount> cameras{};
    // 3 chunks and a bit: the loop's every step runs more than once.
    std::string installer = std::string(3 * kInstallerChunk + 100, 'i');

    ~UpdateFixture() override {
        for (auto& t : threads) t.join();
    }

    UpdateWork work() {
        UpdateCheckContext check{http, settings,
                                 [this](std::function<void()> job) {
                                     threads.emplace_back(std::move(job));
                                     return true;
                                 },
                                 [](const content::ReleaseOutcome&) {}, [] { return std::optional<uint64_t>(kNow); }};
        return {check, fs, [this](uint32_t camera, CameraUsage& out) {
                    out = cameras.at(camera);
                    return true;
                }};
    }

    std::string file_name() const { return "QZ-RIVU-1.3.0-Windows-Installer-r2.exe"; }
    std::string installer_url() const {
        return "https://" + settings.hosts.downloadsHost + "/releases/rivu/" + kFileId + "/" + file_name();
    }

    // The releases endpoint offers version 1.3.0 with `installer`'s size and
    // digest (or those given).
    void offer(std::optional<uint64_t> size = std::nullopt, std::optional<std::string> sha = std::nullopt) {
        Json w = windows_release();
        const uint64_t n = size.value_or(installer.size());
        const std::string digest = sha.value_or(content::sha256_hex(installer));
        w["sizeBytes"] = n;
        w["sha256"] = digest;
        w["signatureException"]["sizeBytes"] = n;
        w["signatureException"]["sha256"] = digest;
        const std::string body = answer(header_json(), claims_json(kNow, w));
        http.answer("https://" + settings.hosts.apiHost +
                        "/v1/public/product-releases/rivu?contentProfile=vennadel-release-content-v1",
                    content::test::ok_response("application/json", body));
    }

    // The installer answered in 64 KiB chunks, its length announced.
    ScriptedResponse installer_response(const std::string& body) const {
        ScriptedResponse r{200, {{"Content-Type", "application/octet-stream"}}, {}, {}, {}, {}};
        r.headers.push_back({"Content-Length", std::to_string(body.size())});
        for (size_t at = 0; at < body.size(); at += kInstallerChunk)
            r.chunks.push_back(body.substr(at, kInstallerChunk));
        return r;
    }

    std::string check() {
        const auto r = run_update_check(state, work().check);
        return r ? "ok" : std::string(update_error_text(r.error()));
    }

    std::string download() {
        const auto r = run_update_download(state, work(), kFileId, kUpdates);
        return r ? std::string((*r)["phase"]) : std::string(update_error_text(r.error()));
    }

    UpdatePhase phase() { return (*state.lock())->phase; }
    uint64_t downloaded() { return (*state.lock())->downloaded; }
    std::optional<std::wstring> installer_path() { return (*state.lock())->installerPath; }
};

}  // namespace qz::update::test
