/*
 * Runs a program with pipes on its standard input and output and talks to it line by line. The
 * constructor starts the process, write() sends bytes, and read_line() collects output in a buffer
 * from which complete lines are cut. Bytes after a newline stay in that buffer for the next read,
 * so replies come back in the order they were written. Closing the input tells the program to
 * finish, and the destructor does that first.
 */
#include "testkit/control_host_session.h"

#include "testkit/child_process.h"

#include <cwctype>
#include <stdexcept>
#include <utility>

namespace testkit {

namespace {

// Windows ignores case in variable names, so the entry is compared in upper case. The "=" in the
// pattern keeps longer names that merely start the same from matching.
bool is_local_app_data(const std::wstring& entry) {
    constexpr std::wstring_view name = L"LOCALAPPDATA=";
    if (entry.size() < name.size()) return false;
    for (size_t k = 0; k < name.size(); ++k)
        if (std::towupper(entry[k]) != name[k]) return false;
    return true;
}

}  // namespace

// Copies this process's environment without its LOCALAPPDATA and adds the given value. With
// nullopt the child has no such variable at all.
std::wstring environment_block(const std::optional<std::wstring>& localAppData) {
    std::wstring block;
    const wchar_t* env = GetEnvironmentStringsW();
    // Entries are NUL-terminated and follow each other; an empty one marks the end.
    for (const wchar_t* p = env; p && *p; p += wcslen(p) + 1) {
        const std::wstring entry(p);
        if (!is_local_app_data(entry)) block += entry + L'\0';
    }
    if (env) FreeEnvironmentStringsW(const_cast<wchar_t*>(env));
    if (localAppData) block += L"LOCALAPPDATA=" + *localAppData + L'\0';
    // The block needs one more NUL after the last entry's own.
    block += L'\0';
    return block;
}

ControlHostSession::ControlHostSession(const Options& options) {
    std::wstring path = options.exe;
    if (path.find_first_of(L"\\/:") == std::wstring::npos) path = executable_dir() + path;
    std::wstring cmd = quote_argument(path);
    for (const auto& a : options.args) cmd += L" " + quote_argument(a);

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    // Each end gets an owner at once, so a later throw closes it.
    qz::UniqueHandle child_in(in_read);
    input_.reset(in_write);
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    qz::UniqueHandle child_out(out_write);
    output_.reset(out_read);
    // Only the child's ends are inherited.
    SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
    // If the child held a copy of the input's write end, closing ours would never reach it as end
    // of file.
    SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
    // Diagnostics are discarded, so they can neither mix with the replies nor fill a pipe that
    // nobody reads.
    qz::UniqueHandle child_err(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in.get();
    si.hStdOutput = child_out.get();
    si.hStdError = child_err.get();
    std::wstring env = environment_block(options.localAppData);
    PROCESS_INFORMATION pi{};
    BOOL ok = FALSE;
    DWORD err = 0;
    // Wine now and then loses a new process during its own start-up
    // (ERROR_INTERNAL_ERROR, nothing of the program ran): start it again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::wstring line = cmd;
        // The Unicode flag is required because the environment block is made of wide characters.
        ok = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                            CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr, &si, &pi);
        err = GetLastError();
        if (ok || err != ERROR_INTERNAL_ERROR) break;
    }
    if (!ok) throw std::runtime_error("CreateProcessW failed: " + std::to_string(err));
    // The child's pipe ends close with this scope. Reads can then notice that the child has gone,
    // since no write end stays open here.
    const qz::UniqueHandle thread(pi.hThread);
    process_.reset(pi.hProcess);
    pid_ = pi.dwProcessId;
}

ControlHostSession::~ControlHostSession() {
    // End of input gives the program two seconds to leave by itself before it is terminated.
    input_.reset();
    if (process_ && WaitForSingleObject(process_.get(), 2000) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 9);
        WaitForSingleObject(process_.get(), 10000);
    }
}

bool ControlHostSession::write(std::string_view bytes) {
    // WriteFile may take part of the bytes, so the rest is sent again. The call can block while
    // the pipe is full and the child does not read.
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!input_ || !WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0)
            return false;
        bytes.remove_prefix(n);
    }
    return true;
}

// With "a\nb" buffered, this yields "a" and leaves "b" as the start of the next line. An
// incomplete line is left untouched.
bool ControlHostSession::take_line(std::string& line) {
    const size_t nl = buffer_.find('\n');
    if (nl == std::string::npos) return false;
    line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    return true;
}

std::optional<std::string> ControlHostSession::read_line(DWORD ms) {
    std::string line;
    const ULONGLONG end = GetTickCount64() + ms;
    char chunk[65536];
    while (!take_line(line)) {
        // ReadFile blocks on an empty pipe, so a limited wait peeks first and reads only when
        // bytes are there. INFINITE skips this and simply blocks.
        if (ms != INFINITE) {
            DWORD avail = 0;
            if (!PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &avail, nullptr)) return std::nullopt;
            if (avail == 0) {
                // A timeout loses nothing: a partial line stays buffered for the next call.
                if (GetTickCount64() >= end) return std::nullopt;
                Sleep(1);
                continue;
            }
        }
        DWORD got = 0;
        if (!ReadFile(output_.get(), chunk, sizeof(chunk), &got, nullptr) || got == 0) return std::nullopt;
        buffer_.append(chunk, got);
    }
    return line;
}

std::string ControlHostSession::request(std::string_view line, DWORD ms) {
    if (!write(std::string(line) + "\n")) return {};
    // An empty result can mean a failed write, a timeout, closed output or an empty reply. The
    // next unread line counts as the reply, so earlier lines must have been read.
    return read_line(ms).value_or(std::string());
}

std::string ControlHostSession::read_rest() {
    char chunk[65536];
    for (;;) {
        DWORD avail = 0;
        // Does not wait for more, so the output is complete only once the program has ended.
        if (!PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &avail, nullptr) || avail == 0) break;
        DWORD got = 0;
        if (!ReadFile(output_.get(), chunk, sizeof(chunk), &got, nullptr) || got == 0) break;
        buffer_.append(chunk, got);
    }
    // Includes bytes that read_line() had left over, and empties the buffer.
    return std::exchange(buffer_, std::string());
}

// The child sees end of file after reading what was sent; later writes return false.
void ControlHostSession::close_input() { input_.reset(); }

bool ControlHostSession::wait_exit(DWORD ms) { return WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0; }

DWORD ControlHostSession::exit_code() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

}  // namespace testkit
