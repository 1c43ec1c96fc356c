/*
 * Starts test child processes and owns their process and pipe handles until they end. The spawn
 * calls build a quoted command line, make the requested pipes, launch the program and move the
 * handles into a ChildProcess. That object then waits, kills, feeds standard input or collects
 * standard output through those handles. Destroying it, or assigning over it, ends a child that
 * still runs before its handles are closed.
 */
#include "testkit/child_process.h"

#include "testkit/helper_registry.h"

#include <stdexcept>
#include <utility>

namespace testkit {

namespace {
constexpr int kStartAttempts = 3;
}  // namespace

std::wstring executable_path() {
    std::wstring path(32768, L'\0');
    // The call returns the length without the terminating null, so the resize trims the buffer to
    // the path; a failure returns 0 and leaves an empty string.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring executable_dir() {
    const std::wstring path = executable_path();
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Backslashes are only counted until the next character shows whether they need escaping. Before a
// quote, n of them become 2n + 1, the extra one escaping the quote; before anything else they stay
// n. So a\"b, with one backslash, is written with three. An empty argument becomes "", as it would
// otherwise vanish from the command line.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

ChildProcess::~ChildProcess() {
    // Must precede reset(): closing a process handle does not end the process.
    if (process_ && running()) kill();
    reset();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (process_ && running()) kill();
        reset();
        process_ = std::move(other.process_);
        stdoutRead_ = std::move(other.stdoutRead_);
        stdinWrite_ = std::move(other.stdinWrite_);
        // Moving a plain DWORD would only copy it, so the source's pid is zeroed explicitly.
        pid_ = std::exchange(other.pid_, 0);
        captured_ = std::move(other.captured_);
    }
    return *this;
}

void ChildProcess::reset() {
    stdinWrite_.reset();
    stdoutRead_.reset();
    process_.reset();
    pid_ = 0;
}

ChildProcess ChildProcess::spawn_helper(const std::string& name, const std::vector<std::wstring>& args,
                                        const std::wstring& program) {
    std::vector<std::wstring> all;
    all.push_back(kHelperFlag);
    // Widens char by char, which suits ASCII helper names.
    all.push_back(std::wstring(name.begin(), name.end()));
    all.insert(all.end(), args.begin(), args.end());
    return spawn(program.empty() ? executable_path() : program, all);
}

ChildProcess ChildProcess::spawn(const std::wstring& exe, const std::vector<std::wstring>& args, bool capture_stdout,
                                 bool pipe_stdin) {
    std::wstring path = exe;
    if (path.find_first_of(L"\\/:") == std::wstring::npos) path = executable_dir() + path;
    std::wstring cmd = quote_argument(path);
    for (const auto& a : args) cmd += L" " + quote_argument(a);

    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    qz::UniqueHandle out_read, out_write, in_read, in_write;
    // A pipe whose end `kept` stays here, not inherited.
    auto make_pipe = [&](qz::UniqueHandle& read, qz::UniqueHandle& write, const qz::UniqueHandle& kept) {
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, &sa, 0)) throw std::runtime_error("CreatePipe failed");
        read.reset(read_end);
        write.reset(write_end);
        // Runs after the resets because `kept` refers to one of the two handles just filled. A
        // child inheriting the write end of its own input would never see end of file.
        SetHandleInformation(kept.get(), HANDLE_FLAG_INHERIT, 0);
    };
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    const bool redirect = capture_stdout || pipe_stdin;
    if (capture_stdout) make_pipe(out_read, out_write, out_read);
    if (pipe_stdin) make_pipe(in_read, in_write, in_write);
    if (redirect) {
        si.dwFlags = STARTF_USESTDHANDLES;
        // STARTF_USESTDHANDLES replaces all three streams, so those without a pipe are given this
        // process's own.
        si.hStdOutput = capture_stdout ? out_write.get() : GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        si.hStdInput = pipe_stdin ? in_read.get() : GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    BOOL ok = FALSE;
    DWORD err = 0;
    // Under Wine a new process now and then dies while Wine sets it up,
    // before the program's entry point, and creation fails with
    // ERROR_INTERNAL_ERROR. Nothing of the program has run, so starting it
    // again is safe.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        std::wstring line = cmd;  // CreateProcessW may write to its command line
        ok = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, redirect, 0, nullptr, nullptr, &si, &pi);
        err = GetLastError();
        if (ok || err != ERROR_INTERNAL_ERROR) break;
    }
    // The child has its own copies now. While this process kept a write end open, the output pipe
    // would never report closed.
    out_write.reset();
    in_read.reset();
    if (!ok) throw std::runtime_error("CreateProcessW failed: " + std::to_string(err));
    const qz::UniqueHandle thread(pi.hThread);
    ChildProcess child;
    child.process_.reset(pi.hProcess);
    child.pid_ = pi.dwProcessId;
    child.stdoutRead_ = std::move(out_read);
    child.stdinWrite_ = std::move(in_write);
    return child;
}

bool ChildProcess::wait(DWORD ms) { return process_ && WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0; }

DWORD ChildProcess::exit_code() const {
    DWORD code = STILL_ACTIVE;
    if (process_) GetExitCodeProcess(process_.get(), &code);
    return code;
}

// Asks the handle, not the exit code, since a finished process may have returned the value of
// STILL_ACTIVE.
bool ChildProcess::running() const { return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

void ChildProcess::kill(UINT code) {
    if (!process_) return;
    TerminateProcess(process_.get(), code);
    // TerminateProcess only starts the termination, hence the bounded wait.
    WaitForSingleObject(process_.get(), 10000);
}

bool ChildProcess::write_stdin(const std::string& bytes) {
    DWORD written = 0;
    return stdinWrite_ &&
           WriteFile(stdinWrite_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Peeks before each read so that a running but silent child cannot block the caller. Returns
// everything captured since the start, not just the new bytes. The idle count is never reset, so
// empty polls after the exit total at most 200 sleeps of 5 ms, about a second.
std::string ChildProcess::read_stdout() {
    if (!stdoutRead_) return captured_;
    for (int idle = 0; idle < 200;) {
        DWORD avail = 0;
        if (!PeekNamedPipe(stdoutRead_.get(), nullptr, 0, nullptr, &avail, nullptr)) break;  // writer closed
        if (avail == 0) {
            if (running()) break;
            ++idle;  // ended: drain until the pipe reports closed (bounded)
            Sleep(5);
            continue;
        }
        char buf[4096];
        DWORD got = 0;
        if (!ReadFile(stdoutRead_.get(), buf, sizeof(buf), &got, nullptr) || got == 0) break;
        captured_.append(buf, got);
    }
    return captured_;
}

}  // namespace testkit
