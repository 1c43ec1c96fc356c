// QZVCAMManager.exe: the user's control panel. Takes no arguments (any
// argument ends it at once with 0), needs the web view runtime (else a
// message box, 0), decodes and checks its embedded front end (else one line
// on standard error, 101), takes its release settings (the Wine test build
// may override them: a refused override file is one line on standard
// error, 101), then runs one instance per session.
#include "controlhost/host/command_line.h"
#include "manager/core/asset_pack.h"
#include "manager/release_settings/release_settings_source.h"
#include "manager/web_host/web_host.h"
#include "manager/win/manager_app.h"
#include "manager/win/resource_ids.h"
#include "manager/win/stderr_line.h"

#include "channel/win32/win_handle.h"

#include <windows.h>

#include <string_view>

namespace qz::manager {
namespace {

std::string_view embedded_asset_pack() {
    const HINSTANCE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(kAssetPackResource), RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return {static_cast<const char*>(bytes), SizeofResource(self, found)};
}

int manager_main() {
    const std::wstring_view line = GetCommandLineW();
    const auto args =
        control::split_command_line(std::u16string_view(reinterpret_cast<const char16_t*>(line.data()), line.size()));
    if (args.size() > 1) return 0;
    if (!web_runtime_available()) {
        show_startup_failure();
        return 0;
    }
    const ComApartment com = initialize_com(COINIT_APARTMENTTHREADED);
    auto loaded = AssetStore::load(embedded_asset_pack());
    if (auto* failure = std::get_if<std::string>(&loaded)) {
        write_stderr_line("Manager assets: " + *failure);
        return 101;
    }
    auto settings = load_release_settings();
    if (auto* refusal = std::get_if<std::string>(&settings)) {
        write_stderr_line("Manager release settings: " + *refusal);
        return 101;
    }
    ManagerApp app(std::get<AssetStore>(std::move(loaded)), std::get<ReleaseSettings>(std::move(settings)));
    // The process ends with the application alive: the pool's and the web
    // host's threads may still be running and touch it.
    ExitProcess(static_cast<UINT>(app.run()));
}

}  // namespace
}  // namespace qz::manager

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // No wait for the pool's threads or the control host: the process ends.
    ExitProcess(static_cast<UINT>(qz::manager::manager_main()));
}
