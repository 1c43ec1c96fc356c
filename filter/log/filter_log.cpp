#include "filter/log/filter_log.h"

#include "filter/log/format_text.h"
#include "filter/log/host_executable.h"
#include "filter/log/log_location.h"
#include "native/channel/win_handle.h"

#include <strsafe.h>

#include <cstdarg>
#include <optional>
#include <string>

namespace qz {

namespace {

constexpr size_t kLineBytes = 9216;

SRWLOCK g_append_lock = SRWLOCK_INIT;

// The whole value of an environment variable, however long; none when unset
// or empty.
std::optional<std::wstring> environment_value(const wchar_t* name) {
    std::wstring value;
    DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    for (int attempt = 0; attempt < 4 && needed > 0; ++attempt) {
        value.resize(needed);
        const DWORD got = GetEnvironmentVariableW(name, value.data(), needed);
        if (got == 0) return std::nullopt;
        if (got < needed) {  // fitted: got excludes the NUL
            value.resize(got);
            return value;
        }
        needed = got;  // changed in between: retry with the new size
    }
    return std::nullopt;
}

// Appends of several processes are also serialised on a one-byte lock far
// beyond any data (readers are never blocked): an append-only write alone is
// not an atomic append everywhere (Wine loses and overlaps such lines). The
// lock is tried for a bounded time only; logging never stalls its caller.
constexpr DWORD kAppendLockOffsetLow = 0xFFFFFFF0u;
constexpr DWORD kAppendLockOffsetHigh = 0x7FFFFFFFu;
constexpr int kAppendLockTries = 200;  // 1 ms apart

class FileAppendLock {
public:
    explicit FileAppendLock(HANDLE file) noexcept : file_(file) {
        for (int attempt = 0; attempt < kAppendLockTries && !locked_; ++attempt) {
            OVERLAPPED at = region();
            locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != FALSE;
            if (!locked_ && GetLastError() != ERROR_LOCK_VIOLATION) break;
            if (!locked_) Sleep(1);
        }
    }
    ~FileAppendLock() {
        OVERLAPPED at = region();
        if (locked_) UnlockFileEx(file_, 0, 1, 0, &at);
    }
    FileAppendLock(const FileAppendLock&) = delete;
    FileAppendLock& operator=(const FileAppendLock&) = delete;

private:
    static OVERLAPPED region() noexcept {
        OVERLAPPED at{};
        at.Offset = kAppendLockOffsetLow;
        at.OffsetHigh = kAppendLockOffsetHigh;
        return at;
    }
    HANDLE file_;
    bool locked_ = false;
};

void append_line(const std::wstring& file, const std::string& utf8) {
    const SrwExclusiveLock lock = acquire_exclusive(g_append_lock);
    // Read access only for the byte-range lock; writes go to the end.
    UniqueHandle h(CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return;
    FileAppendLock file_lock(h.get());
    DWORD written = 0;
    WriteFile(h.get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

void log_event_text(const wchar_t* text) {
    OutputDebugStringW(L"[QZLAB OBS Virtual Camera] ");
    OutputDebugStringW(text);
    OutputDebugStringW(L"\n");

    const std::optional<std::wstring> base = environment_value(L"LOCALAPPDATA");
    if (!base) return;
    const auto location = filter_log_location(std::wstring_view(*base));
    if (!location) return;
    CreateDirectoryW(location->vendorFolder.c_str(), nullptr);
    CreateDirectoryW(location->logFolder.c_str(), nullptr);

    SYSTEMTIME t;
    GetLocalTime(&t);
    std::wstring line(kLineBytes / sizeof(wchar_t), L'\0');
    const HRESULT hr = format_text(
        line.data(), kLineBytes, L"%04u-%02u-%02u %02u:%02u:%02u.%03u pid=%lu tid=%lu exe=\"%ls\" v=%hs %ls\r\n",
        t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, GetCurrentProcessId(),
        GetCurrentThreadId(), host_executable_name().c_str(), kFilterVersion, text);
    if (FAILED(hr) && hr != STRSAFE_E_INSUFFICIENT_BUFFER) return;
    line.resize(wcslen(line.c_str()));
    // A cut line still ends the line, so the next one starts on its own.
    if (hr == STRSAFE_E_INSUFFICIENT_BUFFER && line.size() >= 2) line.replace(line.size() - 2, 2, L"\r\n");

    const int n =
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return;
    std::string utf8(static_cast<size_t>(n), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), n, nullptr, nullptr);
    if (written != n) return;
    append_line(location->file, utf8);
}

}  // namespace

void log_filter_event(const wchar_t* format, ...) noexcept {
    if (!format) return;
    try {
        va_list args;
        va_start(args, format);
        const std::wstring text = format_line_v(format, args);
        va_end(args);
        log_event_text(text.c_str());
    } catch (...) {
        // Logging never fails the caller.
    }
}

void log_filter_line(const std::wstring& line) noexcept { log_filter_event(L"%ls", line.c_str()); }

LogSink filter_log_sink() { return log_filter_line; }

}  // namespace qz
