#pragma once
// A helper process started by a test: the same test binary in helper mode
// (see helper_registry.h) or another executable. The destructor kills a
// helper that still runs, so a failing test leaves nothing behind.
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs this test binary as helper `name` (registered with QZ_TEST_HELPER),
    // or `program`, another build of it (its 32-bit build, x86_programs.h).
    static ChildProcess spawn_helper(const std::string& name, const std::vector<std::wstring>& args = {},
                                     const std::wstring& program = {});
    // Runs `exe` (a full path, or a file name beside this test binary);
    // with `pipe_stdin` its standard input is a pipe that write_stdin feeds.
    static ChildProcess spawn(const std::wstring& exe, const std::vector<std::wstring>& args = {},
                              bool capture_stdout = false, bool pipe_stdin = false);

    bool valid() const { return static_cast<bool>(process_); }
    DWORD pid() const { return pid_; }
    HANDLE handle() const { return process_.get(); }

    // Waits up to `ms`; true when the process ended.
    bool wait(DWORD ms);
    // Exit code once ended; STILL_ACTIVE while running.
    DWORD exit_code() const;
    bool running() const;
    // TerminateProcess and wait for the end: mutexes it holds become abandoned.
    void kill(UINT code = 9);
    // Writes to the child's standard input (spawn with pipe_stdin); false
    // when the pipe is broken.
    bool write_stdin(const std::string& bytes);
    // Standard output captured so far (spawn with capture_stdout); reads to EOF
    // after the process ended.
    std::string read_stdout();

private:
    void reset();
    qz::UniqueHandle process_;
    qz::UniqueHandle stdoutRead_;
    qz::UniqueHandle stdinWrite_;
    DWORD pid_ = 0;
    std::string captured_;
};

// Full path of the running executable.
std::wstring executable_path();
// Directory of the running executable, with a trailing backslash.
std::wstring executable_dir();
// Quotes one command-line argument by the MSVC runtime's rules.
std::wstring quote_argument(const std::wstring& arg);

}  // namespace testkit
