#pragma once
// What release content needs of the manager around it, as one seam: the
// deployment settings, window "main" and its events, the shell's open
// operation, the cache folder and its file calls, the HTTP client, the
// pool for blocking work, the update state's stored release and the wall
// clock. The manager implements it over Win32; tests over fakes.
#include "manager/release_content/blob_cache/cache_files.h"
#include "manager/release_content/http/http_response.h"
#include "manager/release_content/json_rules.h"
#include "manager/release_settings/release_settings.h"
#include "manager/update_manifest/update_release.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qz::content {

// Window "main" as the window rules see it; a query that fails counts as
// not visible, or as minimised.
struct MainWindowView {
    bool exists = false;
    bool visible = false;
    bool minimised = true;
};

enum class LinkOpening { Opened, NoWindow, Failed };

class ContentEnvironment {
public:
    virtual ~ContentEnvironment() = default;

    virtual const manager::ReleaseSettings& settings() const = 0;
    virtual MainWindowView main_window() = 0;
    // Sends an event to window "main" when it exists; any thread.
    virtual void emit(std::string_view event, const Json& payload) = 0;
    // ShellExecuteW "open" of the link with window "main" as owner.
    virtual LinkOpening open_link(const std::string& href) = 0;
    // The folder "release-content" in the manager's local data folder.
    virtual std::optional<std::wstring> cache_folder() = 0;
    virtual std::shared_ptr<CacheFileSystem> cache_files() = 0;
    virtual HttpClient& http() = 0;
    // Runs a job in the pool for blocking work; false when it cannot.
    virtual bool run_blocking(std::function<void()> job) = 0;
    // `release_for_file` of the update state: its stored release when its
    // fileId is this one and it is newer than the running version.
    virtual std::optional<update::UpdateRelease> release_for_file(const std::string& file_id) = 0;
    // The wall clock in whole seconds since 1970; none before 1970.
    virtual std::optional<uint64_t> unix_now() = 0;
};

}  // namespace qz::content
