#include "manager/win/content_environment_win.h"

#include "manager/core/app_identity.h"
#include "manager/core/wide_text.h"
#include "manager/release_content/blob_cache/win_cache_files.h"

#include "channel/win32/win_handle.h"

#include <shellapi.h>
#include <shlobj.h>

#include <chrono>

namespace qz::manager {

std::optional<std::wstring> local_data_folder() {
    PWSTR base = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base)) || !base) return std::nullopt;
    const UniqueCoTaskMem<wchar_t> owned(base);
    return std::wstring(base) + L"\\" + kAppIdentifier;
}

std::optional<uint64_t> unix_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return std::nullopt;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

content::MainWindowView WinContentEnvironment::main_window() {
    const HWND window = window_.load();
    if (!window || !IsWindow(window)) return {};
    return {true, IsWindowVisible(window) != FALSE, IsIconic(window) != FALSE};
}

void WinContentEnvironment::emit(std::string_view event, const content::Json& payload) {
    if (window_.load()) emit_(std::string(event), payload);
}

content::LinkOpening WinContentEnvironment::open_link(const std::string& href) {
    const HWND window = window_.load();
    if (!window) return content::LinkOpening::NoWindow;
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(window, L"open", widen(href).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32 ? content::LinkOpening::Opened : content::LinkOpening::Failed;
}

std::optional<std::wstring> WinContentEnvironment::cache_folder() {
    if (!settings_.folders.releaseContent.empty()) return widen(settings_.folders.releaseContent);
    const auto base = local_data_folder();
    if (!base) return std::nullopt;
    return *base + L"\\release-content";
}

std::shared_ptr<content::CacheFileSystem> WinContentEnvironment::cache_files() {
    return content::win_cache_file_system();
}

bool WinContentEnvironment::run_blocking(std::function<void()> job) {
    pool_.submit(std::move(job));
    return true;
}

std::optional<update::UpdateRelease> WinContentEnvironment::release_for_file(const std::string& file_id) {
    auto release = update::release_for_file(updates_, file_id, settings_.running);
    if (!release) return std::nullopt;
    return std::move(*release);
}

std::optional<uint64_t> WinContentEnvironment::unix_now() { return unix_seconds_now(); }

}  // namespace qz::manager
