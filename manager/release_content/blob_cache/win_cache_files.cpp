/*
 * Does the blob cache's file work with Win32 calls and maps their errors to FsStatus values. The
 * file system object holds no state; open() chooses access, sharing and creation rules by mode and
 * returns a file object that owns its handle until destroyed. Reads, writes and seeks on that
 * object share one file position. Links are opened as themselves, so a caller learns of one from
 * facts() or path_facts().
 */
#include "manager/release_content/blob_cache/win_cache_files.h"

#include "channel/win32/win_handle.h"

#include <windows.h>

#include <vector>

namespace qz::content {

namespace {

// Only the errors named here keep their own meaning; the rest, such as access denied or a full
// disk, become Failed. A missing file and a missing parent folder both give NotFound.
FsStatus status_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return FsStatus::NotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return FsStatus::Exists;
        case ERROR_SHARING_VIOLATION: return FsStatus::Sharing;
        case ERROR_LOCK_VIOLATION: return FsStatus::LockHeld;
        default: return FsStatus::Failed;
    }
}

// Must run straight after the failed call, since a later Win32 call may overwrite the thread's
// last error.
FsStatus last_status() { return status_of(GetLastError()); }

class WinCacheFile final : public CacheFile {
public:
    explicit WinCacheFile(UniqueHandle handle) : handle_(std::move(handle)) {}

    FsResult<FileFacts> facts() override {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle_.get(), &info)) return last_status();
        return FileFacts{(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, info.nNumberOfLinks};
    }

    FsResult<uint64_t> size() override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle_.get(), &size)) return last_status();
        return static_cast<uint64_t>(size.QuadPart);
    }

    FsStatus seek(uint64_t offset) override {
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(offset);
        return SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN) ? FsStatus::Ok : last_status();
    }

    FsResult<size_t> read(void* buffer, size_t length) override {
        // One call may return fewer bytes than asked, so a caller that needs an exact length has
        // to loop. For a nonzero length, 0 bytes without an error means the end of the file.
        const DWORD want = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(length);
        DWORD got = 0;
        if (!ReadFile(handle_.get(), buffer, want, &got, nullptr)) return last_status();
        return static_cast<size_t>(got);
    }

    FsStatus write(const void* data, size_t length) override {
        const auto* p = static_cast<const char*>(data);
        // WriteFile takes a 32-bit count, so 3,221,225,472 bytes go out as 2,147,483,647 and then
        // 1,073,741,825 if each call writes in full. A length of 0 succeeds without a call.
        while (length > 0) {
            const DWORD chunk = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(length);
            DWORD done = 0;
            if (!WriteFile(handle_.get(), p, chunk, &done, nullptr)) return last_status();
            if (done == 0) return FsStatus::Failed;
            p += done;
            length -= done;
        }
        return FsStatus::Ok;
    }

    FsStatus flush() override { return FlushFileBuffers(handle_.get()) ? FsStatus::Ok : last_status(); }

    FsStatus lock_exclusive() override {
        OVERLAPPED at{};
        // The range runs from offset 0 over the largest length, so it covers even an empty file. A
        // lock held through another handle gives LockHeld at once, without waiting. There is no
        // unlock method: the lock ends when the handle closes.
        if (LockFileEx(handle_.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at))
            return FsStatus::Ok;
        return last_status();
    }

    FsResult<std::wstring> final_path() override {
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            // On success n leaves out the terminating null; when the buffer is too small, n is the
            // size needed. If 300 is needed, the first pass with 260 slots returns 300, the buffer
            // grows to 301 and the call is repeated.
            const DWORD n = GetFinalPathNameByHandleW(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (n == 0) return last_status();
            if (n < buffer.size()) return std::wstring(buffer.data(), n);
            buffer.resize(n + 1);
        }
    }

private:
    UniqueHandle handle_;
};

class WinCacheFileSystem final : public CacheFileSystem {
public:
    FsResult<std::wstring> current_directory() override {
        // This count includes the terminating null, the second does not: for C:\ab they are 6 and
        // 5. If a longer directory is set in between, the result is Failed and not a cut path.
        const DWORD need = GetCurrentDirectoryW(0, nullptr);
        if (need == 0) return last_status();
        std::wstring dir(need, L'\0');
        const DWORD got = GetCurrentDirectoryW(need, dir.data());
        if (got == 0 || got >= need) return FsStatus::Failed;
        dir.resize(got);
        return dir;
    }

    FsResult<PathFacts> path_facts(const std::wstring& path) override {
        // The path's own attributes: for a link, the link's.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return last_status();
        return PathFacts{(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
    }

    FsStatus create_directory(const std::wstring& path) override {
        return CreateDirectoryW(path.c_str(), nullptr) ? FsStatus::Ok : last_status();
    }

    FsResult<std::unique_ptr<CacheFile>> open(const std::wstring& path, OpenMode mode) override {
        // No mode grants delete sharing, so deleting or renaming the file by path fails with
        // Sharing while the handle is open. The reparse flag covers only the last path component;
        // links in parent folders are still followed.
        DWORD access = 0, share = 0, disposition = OPEN_EXISTING, flags = FILE_FLAG_OPEN_REPARSE_POINT;
        switch (mode) {
            case OpenMode::Directory:
                access = GENERIC_READ;
                share = FILE_SHARE_READ | FILE_SHARE_WRITE;
                flags |= FILE_FLAG_BACKUP_SEMANTICS;
                break;
            case OpenMode::ReadBlob:
                access = GENERIC_READ;
                share = FILE_SHARE_READ;
                break;
            case OpenMode::LockFile:
                access = GENERIC_READ | GENERIC_WRITE;
                // Write sharing lets a second process open the same lock file, so contention shows
                // as LockHeld from lock_exclusive() and not as Sharing from this open.
                share = FILE_SHARE_READ | FILE_SHARE_WRITE;
                disposition = OPEN_ALWAYS;
                break;
            case OpenMode::NewPart:
                access = GENERIC_WRITE;
                share = FILE_SHARE_READ;
                disposition = CREATE_NEW;
                break;
        }
        UniqueHandle handle(CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
        if (!handle) return last_status();
        return std::unique_ptr<CacheFile>(new WinCacheFile(std::move(handle)));
    }

    FsStatus delete_file(const std::wstring& path) override {
        return DeleteFileW(path.c_str()) ? FsStatus::Ok : last_status();
    }

    FsStatus move_file(const std::wstring& from, const std::wstring& to) override {
        // With no flags, an existing target gives Exists and a move to another volume gives
        // Failed.
        return MoveFileExW(from.c_str(), to.c_str(), 0) ? FsStatus::Ok : last_status();
    }

    FsResult<std::vector<std::wstring>> list(const std::wstring& folder, size_t limit) override {
        WIN32_FIND_DATAW found{};
        const std::wstring pattern = folder + L"\\*";
        UniqueFind search(FindFirstFileW(pattern.c_str(), &found));
        if (search.get() == INVALID_HANDLE_VALUE) return last_status();
        std::vector<std::wstring> names;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            names.push_back(name);
        } while (names.size() < limit && FindNextFileW(search.get(), &found));
        // Ending below the limit means FindNextFileW returned false, and only ERROR_NO_MORE_FILES
        // marks a complete listing. Stopping at the limit succeeds with no sign that more names
        // exist.
        if (names.size() < limit && GetLastError() != ERROR_NO_MORE_FILES) return last_status();
        return names;
    }
};

}  // namespace

std::shared_ptr<CacheFileSystem> win_cache_file_system() { return std::make_shared<WinCacheFileSystem>(); }

}  // namespace qz::content
