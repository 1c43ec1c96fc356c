#pragma once
// A control host started the way the manager starts it: standard input and
// output on pipes, standard error on the null device, CREATE_NO_WINDOW, and
// an environment block of its own in which LOCALAPPDATA is set to a given
// folder or absent. The destructor kills a host that still runs.
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class ControlHostSession {
public:
    struct Options {
        std::wstring exe = L"QZVCAMControlHost.exe";  // beside the test binary unless a path
        std::vector<std::wstring> args = {L"--stdio"};
        std::optional<std::wstring> localAppData;  // nullopt: the variable is absent
    };

    explicit ControlHostSession(const Options& options);
    ~ControlHostSession();
    ControlHostSession(const ControlHostSession&) = delete;
    ControlHostSession& operator=(const ControlHostSession&) = delete;

    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_.get(); }

    // Writes raw bytes to the host's input; false when the pipe is broken.
    bool write(std::string_view bytes);
    // The next output line without its newline; nullopt when none arrived
    // within `ms` or the output ended. INFINITE blocks in ReadFile.
    std::optional<std::string> read_line(DWORD ms = 10000);
    // `line` plus "\n", then the reply line (empty when none came).
    std::string request(std::string_view line, DWORD ms = 10000);
    // Whatever output is left once the host has ended.
    std::string read_rest();

    void close_input();
    // True when the host ended within `ms`.
    bool wait_exit(DWORD ms = 10000);
    DWORD exit_code() const;

private:
    bool take_line(std::string& line);

    qz::UniqueHandle process_;
    qz::UniqueHandle input_;
    qz::UniqueHandle output_;
    DWORD pid_ = 0;
    std::string buffer_;
};

// The environment of this process with LOCALAPPDATA replaced or removed, as
// a block for CreateProcessW (CREATE_UNICODE_ENVIRONMENT).
std::wstring environment_block(const std::optional<std::wstring>& localAppData);

}  // namespace testkit
