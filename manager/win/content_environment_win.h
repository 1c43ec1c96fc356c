#pragma once
// Release content's view of the running manager: window "main" through
// its handle, events through the UI task queue to the web host, links
// through ShellExecuteW, the cache in the manager's local data folder with
// the Win32 file calls, WinHTTP, the blocking pool, and the update state's
// stored release.
#include "manager/release_content/http/win_http_client.h"
#include "manager/release_content/session/content_environment.h"
#include "manager/software_update/update_state.h"
#include "manager/win/blocking_pool.h"

#include <windows.h>

#include <atomic>
#include <functional>

namespace qz::manager {

class WinContentEnvironment final : public content::ContentEnvironment {
public:
    // `emit` sends an event to the page (from the UI thread).
    using Emit = std::function<void(std::string event, content::Json payload)>;

    WinContentEnvironment(const ReleaseSettings& settings, BlockingPool& pool, update::UpdateState& updates, Emit emit)
        : settings_(settings), pool_(pool), updates_(updates), emit_(std::move(emit)) {}

    // Window "main" once it exists, none once it is gone.
    void set_main_window(HWND window) { window_.store(window); }

    const ReleaseSettings& settings() const override { return settings_; }
    content::MainWindowView main_window() override;
    void emit(std::string_view event, const content::Json& payload) override;
    content::LinkOpening open_link(const std::string& href) override;
    std::optional<std::wstring> cache_folder() override;
    std::shared_ptr<content::CacheFileSystem> cache_files() override;
    content::HttpClient& http() override { return http_; }
    bool run_blocking(std::function<void()> job) override;
    std::optional<update::UpdateRelease> release_for_file(const std::string& file_id) override;
    std::optional<uint64_t> unix_now() override;

private:
    const ReleaseSettings& settings_;
    BlockingPool& pool_;
    update::UpdateState& updates_;
    Emit emit_;
    std::atomic<HWND> window_{nullptr};
    content::WinHttpClient http_;
};

// The manager's local data folder: the local application-data known folder
// joined with the application identifier.
std::optional<std::wstring> local_data_folder();

// Wall-clock seconds since 1970, none before 1970.
std::optional<uint64_t> unix_seconds_now();

}  // namespace qz::manager
