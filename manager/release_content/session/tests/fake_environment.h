#pragma once
// Release content's environment for host tests: the manifest fixture's
// deployment, a window whose state the test sets, recorded events and
// links, an in-memory cache folder, a scripted HTTP client, one thread per
// blocking job (joined when the environment ends), a settable stored
// release and clock; and a release service in miniature that answers the
// releases endpoint, the documents and the media of one release.
#include "manager/release_content/blob_cache/tests/fake_cache_files.h"
#include "manager/release_content/http/tests/fake_http_client.h"
#include "manager/release_content/session/content_environment.h"
#include "manager/release_content/tests/document_fixture.h"
#include "manager/update_manifest/tests/manifest_fixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qz::content::test {

// Opens once; every wait before that blocks.
class Gate {
public:
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class FakeEnvironment final : public ContentEnvironment {
public:
    ~FakeEnvironment() override { join(); }

    // Waits for every job started so far (and those they start).
    void join() {
        for (;;) {
            std::vector<std::thread> running;
            {
                const std::lock_guard lock(mutex_);
                running.swap(threads_);
            }
            if (running.empty()) return;
            for (auto& t : running) t.join();
        }
    }

    const manager::ReleaseSettings& settings() const override { return settings_; }
    MainWindowView main_window() override {
        const std::lock_guard lock(mutex_);
        return window;
    }
    void emit(std::string_view event, const Json& payload) override {
        const std::lock_guard lock(mutex_);
        events.emplace_back(std::string(event), payload);
    }
    LinkOpening open_link(const std::string& href) override {
        const std::lock_guard lock(mutex_);
        links.push_back(href);
        return linkResult;
    }
    std::optional<std::wstring> cache_folder() override { return folder; }
    std::shared_ptr<CacheFileSystem> cache_files() override { return files; }
    HttpClient& http() override { return client; }
    bool run_blocking(std::function<void()> job) override {
        const std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(job));
        return true;
    }
    std::optional<update::UpdateRelease> release_for_file(const std::string& file_id) override {
        const std::lock_guard lock(mutex_);
        if (!stored || stored->fileId != file_id) return std::nullopt;
        return stored;
    }
    std::optional<uint64_t> unix_now() override { return now.fetch_add(tick); }

    void set_window(MainWindowView view) {
        const std::lock_guard lock(mutex_);
        window = view;
    }
    void set_stored(std::optional<update::UpdateRelease> release) {
        const std::lock_guard lock(mutex_);
        stored = std::move(release);
    }
    std::vector<std::pair<std::string, Json>> events_named(const std::string& name) {
        const std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, Json>> out;
        for (const auto& e : events)
            if (e.first == name) out.push_back(e);
        return out;
    }

    FakeHttpClient client;
    std::shared_ptr<FakeCacheFileSystem> files = std::make_shared<FakeCacheFileSystem>();
    std::wstring folder = L"C:\\data\\release-content";
    MainWindowView window{true, true, false};
    std::vector<std::pair<std::string, Json>> events;
    std::vector<std::string> links;
    LinkOpening linkResult = LinkOpening::Opened;
    std::optional<update::UpdateRelease> stored;
    std::atomic<uint64_t> now{update::test::kNow};
    std::atomic<uint64_t> tick{0};  // added after each reading

private:
    manager::ReleaseSettings settings_ = update::test::test_settings();
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// One release with a catalog of one document (zh-CN) whose media are real
// bytes, served by the environment's client; `stored` is the release as
// the update check keeps it.
struct MiniService {
    std::string image = std::string(70'000, 'i');
    std::string video;
    std::string poster = std::string(1000, 'p');
    std::string documentBytes;
    ContentEntry entry;
    update::UpdateRelease stored;
    std::string releasesBody;
    const std::string releasesUrl = "https://" + test_hosts().apiHost +
                                    "/v1/public/product-releases/rivu?contentProfile=vennadel-release-content-v1";

    explicit MiniService(FakeEnvironment& env, bool with_catalog = true, size_t video_bytes = 200'000)
        : video(video_bytes, 'v') {
        for (size_t i = 0; i < video.size(); i += 4093) video[i] = static_cast<char>(i / 4093);
        Json doc = document_json();
        for (Json& r : doc["resources"]) {
            const std::string id = r["id"].get<std::string>();
            const std::string& bytes = bytes_of(id);
            r["sha256"] = sha256_hex(bytes);
            r["sizeBytes"] = bytes.size();
            r["url"] = url_of(id);
            env.client.answer(r["url"].get<std::string>(), ok_response(r["mimeType"].get<std::string>(), bytes));
        }
        doc["blocks"][1]["content"].push_back(Json{{"text", " Help."}, {"href", link()}});
        documentBytes = doc.dump();
        entry = entry_for(documentBytes);
        env.client.answer(entry.url, ok_response("application/json; charset=utf-8", documentBytes));
        Json windows = update::test::windows_release();
        if (with_catalog) windows["releaseContent"] = catalog_json();
        serve_release(env, windows);
    }

    static std::string link() { return "https://www.qzlab.com.cn/help/getting-started"; }

    const std::string& bytes_of(const std::string& id) const {
        return id == kImageId ? image : id == kVideoId ? video : poster;
    }
    std::string url_of(const std::string& id) const {
        return "https://" + test_hosts().downloadsHost + "/assets/rivu/" + id + "/" + sha256_hex(bytes_of(id)) +
               (id == kVideoId ? ".mp4" : ".webp");
    }

    Json catalog_json() const {
        return {{"profile", "vennadel-release-content-v1"},
                {"defaultLocale", "zh-CN"},
                {"documents", {{"zh-CN", entry_to_json(entry)}}}};
    }

    // Serves the releases endpoint's answer for `windows` and keeps the
    // release it verifies to.
    void serve_release(FakeEnvironment& env, const Json& windows) {
        releasesBody =
            update::test::answer(update::test::header_json(), update::test::claims_json(update::test::kNow, windows));
        env.client.answer(releasesUrl, ok_response("application/json", releasesBody));
        auto verified = update::test::verify(releasesBody);
        if (verified) stored = *verified;
    }
};

}  // namespace qz::content::test
