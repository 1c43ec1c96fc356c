#include "filter/log/filter_log.h"

#include "filter/log/format_text.h"
#include "filter/log/host_executable.h"
#include "filter/log/log_location.h"
#include "channel/win32/win_handle.h"

#include <strsafe.h>

#include <cstdarg>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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
// not an atomic append everywhere (Wine loses and overlaps such lines).
// Logging never stalls its caller (a state change holds locks of its own):
// the lock is tried for kAppendLockBudgetUs in all; a line that cannot take
// it waits in this process's backlog and goes out whole and in order ahead
// of the next line, or when the module goes away.
constexpr DWORD kAppendLockOffsetLow = 0xFFFFFFF0u;
constexpr DWORD kAppendLockOffsetHigh = 0x7FFFFFFFu;
constexpr int64_t kAppendLockBudgetUs = 4000;
constexpr int64_t kFinalLockBudgetUs = 200000;
// Past this the backlog is written without the lock (a holder that froze).
constexpr size_t kBacklogLimitBytes = 256 * 1024;

int64_t now_us() noexcept {
    static const int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }();
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart / frequency * 1000000 + c.QuadPart % frequency * 1000000 / frequency;
}

class FileAppendLock {
public:
    enum class Result { Locked, Busy, Unsupported };

    // Tries until `deadlineUs` (now_us); never sleeps past it.
    FileAppendLock(HANDLE file, int64_t deadlineUs) noexcept : file_(file) {
        for (;;) {
            OVERLAPPED at = region();
            if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
                result_ = Result::Locked;
                return;
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION) {
                result_ = Result::Unsupported;  // no byte-range locks here: plain appends
                return;
            }
            if (now_us() >= deadlineUs) return;
            SwitchToThread();
        }
    }
    ~FileAppendLock() {
        OVERLAPPED at = region();
        if (result_ == Result::Locked) UnlockFileEx(file_, 0, 1, 0, &at);
    }
    FileAppendLock(const FileAppendLock&) = delete;
    FileAppendLock& operator=(const FileAppendLock&) = delete;

    Result result() const noexcept { return result_; }

private:
    static OVERLAPPED region() noexcept {
        OVERLAPPED at{};
        at.Offset = kAppendLockOffsetLow;
        at.OffsetHigh = kAppendLockOffsetHigh;
        return at;
    }
    HANDLE file_;
    Result result_ = Result::Busy;
};

// Lines not written yet, per file in order of arrival; guarded by
// g_append_lock.
class Backlog {
public:
    // At unload or exit. A thread that ended holding the lock (the process
    // is terminating) leaves the backlog unwritten rather than hang.
    ~Backlog() {
        if (!TryAcquireSRWLockExclusive(&g_append_lock)) return;
        flush(now_us() + kFinalLockBudgetUs, true);
        gone_ = true;
        ReleaseSRWLockExclusive(&g_append_lock);
    }

    // Queues `utf8` for `file` and writes what the lock lets through by
    // `deadlineUs`. The caller holds g_append_lock.
    void append(const std::wstring& file, std::string utf8, int64_t deadlineUs) {
        if (gone_) return;
        bytes_ += utf8.size();
        lines_.push_back({file, std::move(utf8)});
        flush(deadlineUs, bytes_ > kBacklogLimitBytes);
    }

private:
    struct Line {
        std::wstring file;
        std::string utf8;
    };

    // Each file's waiting lines go out in one write, under its lock (or
    // without it when `force`). A file that stays locked keeps its lines.
    void flush(int64_t deadlineUs, bool force) {
        std::vector<Line> kept;
        while (!lines_.empty()) {
            const std::wstring file = lines_.front().file;
            std::string batch;
            std::vector<Line> others;
            for (Line& l : lines_) {
                if (l.file == file)
                    batch += l.utf8;
                else
                    others.push_back(std::move(l));
            }
            lines_ = std::move(others);
            if (!write_batch(file, batch, deadlineUs, force)) {
                kept.push_back({file, std::move(batch)});
            } else {
                bytes_ -= std::min(bytes_, batch.size());
            }
        }
        lines_ = std::move(kept);
    }

    // False when the lock stayed busy: nothing written.
    static bool write_batch(const std::wstring& file, const std::string& batch, int64_t deadlineUs, bool force) {
        // Read access only for the byte-range lock; writes go to the end.
        UniqueHandle h(CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) return true;  // cannot be opened: the lines are dropped, as a failed write is
        const FileAppendLock fileLock(h.get(), deadlineUs);
        if (fileLock.result() == FileAppendLock::Result::Busy && !force) return false;
        DWORD written = 0;
        WriteFile(h.get(), batch.data(), static_cast<DWORD>(batch.size()), &written, nullptr);
        return true;
    }

    std::vector<Line> lines_;
    size_t bytes_ = 0;
    bool gone_ = false;  // destroyed at unload: later lines go nowhere
};

Backlog g_backlog;

void append_line(const std::wstring& file, std::string utf8) {
    const int64_t deadline = now_us() + kAppendLockBudgetUs;
    const SrwExclusiveLock lock = acquire_exclusive(g_append_lock);
    g_backlog.append(file, std::move(utf8), deadline);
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
    append_line(location->file, std::move(utf8));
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
