#include "controlhost/platform/elevated_launcher_win.h"

#include "channel/win32/module_path.h"
#include "channel/win32/win_handle.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace qz::control {

namespace {

static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the record ShellExecuteExW reads");

class WinElevatedProcess final : public ElevatedProcess {
public:
    explicit WinElevatedProcess(HANDLE process) : process_(process) {}

    std::optional<uint32_t> exit_code() override {
        if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        if (!GetExitCodeProcess(process_.get(), &code)) code = GetLastError();
        return code;
    }

private:
    UniqueHandle process_;
};

// The window that owns the consent prompt, when it is a window of the
// manager's process; otherwise none.
HWND owner_window(uint64_t window, uint32_t pid) {
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
    if (!hwnd || !pid || !IsWindow(hwnd)) return nullptr;
    DWORD windowPid = 0;
    GetWindowThreadProcessId(hwnd, &windowPid);
    return windowPid == pid ? hwnd : nullptr;
}

}  // namespace

ElevatedLauncher::Started WinElevatedLauncher::start(const std::u16string& parameters, uint64_t ownerWindow,
                                                     uint32_t ownerPid) {
    Started started;
    const std::wstring exe = module_file_path(nullptr);
    if (exe.empty()) {
        started.result = Started::Result::NoExecutable;
        return started;
    }
    const std::wstring args(parameters.begin(), parameters.end());
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.hwnd = owner_window(ownerWindow, ownerPid);
    info.lpVerb = L"runas";
    info.lpFile = exe.c_str();
    info.lpParameters = args.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) {
        started.result = Started::Result::Failed;
        started.error = GetLastError();
        return started;
    }
    if (!info.hProcess) {
        started.result = Started::Result::NoProcessHandle;
        return started;
    }
    started.result = Started::Result::Started;
    started.process = std::make_unique<WinElevatedProcess>(info.hProcess);
    return started;
}

}  // namespace qz::control
