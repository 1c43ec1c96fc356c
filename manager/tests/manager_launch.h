#pragma once
// QZVCAMManager.exe started by a test: its own LOCALAPPDATA (which its
// control host inherits), the file its loopback host writes the launch URL
// to, and any further environment entries. Finds its window "main", its
// tray icon and its control host. The destructor kills a manager that
// still runs (its control host then sees its input end).
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qz::manager::test {

class ManagerLaunch {
public:
    struct Options {
        std::wstring exe;  // default: QZVCAMManager.exe beside the test binary
        std::vector<std::wstring> args;
        std::wstring localAppData;  // default: a fresh folder
        std::map<std::wstring, std::wstring> environment;

        static Options with_args(std::vector<std::wstring> a) {
            Options o;
            o.args = std::move(a);
            return o;
        }
    };

    explicit ManagerLaunch(Options options);
    ~ManagerLaunch();
    ManagerLaunch(const ManagerLaunch&) = delete;
    ManagerLaunch& operator=(const ManagerLaunch&) = delete;

    DWORD pid() const { return pid_; }
    bool wait_exit(DWORD ms);
    DWORD exit_code() const;

    // The launch URL once the loopback host has written it.
    std::optional<std::string> launch_url(DWORD ms = 20000);
    const std::wstring& local_app_data() const { return localAppData_; }

private:
    UniqueHandle process_;
    DWORD pid_ = 0;
    std::wstring localAppData_;
    std::wstring launchFile_;
};

// Window "main" of the running manager (class "QZVCAMManager.Main").
HWND find_main_window();
// Its tray icon's window in Wine's own notification area, or null.
HWND find_tray_icon();
// The popup menu that is open, or null.
HWND find_open_menu();
// A left or right click at a point of the screen.
void click_at(POINT at, bool right);
// The control host that `managerPid` started, 0 when none runs.
DWORD find_control_host(DWORD managerPid);
// QZVCAMManager.exe and the DLLs it loads, linked (or copied) into
// `folder`; false when one could not be placed.
bool place_manager(const std::wstring& folder);
// A fresh folder under the test's temporary folder.
std::wstring fresh_folder(const std::wstring& name);

}  // namespace qz::manager::test
