#pragma once
// The control host as the manager's child: "QZVCAMControlHost.exe --stdio"
// from the manager's folder, without a window, its standard input and
// output on anonymous pipes and its standard error on the null device.
// Owns the child's process handle and the manager's two pipe ends (neither
// inheritable); the child's ends go to it alone through a handle list and
// are closed here after the start, so the end of the manager is the end of
// the child's input.
#include "manager/core/control_pipe.h"

namespace qz::manager {

class WinControlPlatform : public ControlPlatform {
public:
    Started start_control_host() override;
    void allow_foreground(uint32_t pid) override;
    // The control host's mixed-slash path, with backslashes; only an
    // existing directory is opened (ShellExecuteW "open" in an STA).
    bool open_folder(const std::string& utf8Path) override;
};

}  // namespace qz::manager
