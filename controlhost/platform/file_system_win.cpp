#include "controlhost/platform/file_system_win.h"

#include "channel/win32/win_handle.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

namespace qz::control {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

bool is_not_found(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

FileSystem::Kind kind_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileSystem::Kind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileSystem::Kind::Other;
    return FileSystem::Kind::File;
}

// "<folder>\*" without doubling a separator at its end.
std::u16string list_pattern(const std::u16string& folder) {
    std::u16string pattern = folder;
    if (!pattern.empty() && pattern.back() != u'/' && pattern.back() != u'\\') pattern += u'\\';
    pattern += u'*';
    return pattern;
}

int64_t file_time(FILETIME t) { return static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime); }

}  // namespace

FileSystem::Entry WinFileSystem::stat(const std::u16string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data))
        return Entry{is_not_found(GetLastError()) ? Kind::Missing : Kind::Error};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: describe what it points to.
        const UniqueHandle h(CreateFileW(wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!h) return Entry{is_not_found(GetLastError()) ? Kind::Missing : Kind::Error};
        if (!GetFileInformationByHandle(h.get(), &info)) return Entry{Kind::Error};
        return Entry{kind_of(info.dwFileAttributes), (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                     file_time(info.ftLastWriteTime)};
    }
    return Entry{kind_of(data.dwFileAttributes), (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
                 file_time(data.ftLastWriteTime)};
}

bool WinFileSystem::can_list(const std::u16string& folder) {
    WIN32_FIND_DATAW found;
    const UniqueFind search(
        FindFirstFileExW(wide(list_pattern(folder)), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    return search || GetLastError() == ERROR_FILE_NOT_FOUND;  // ERROR_FILE_NOT_FOUND: listable, nothing in it
}

FileSystem::Contents WinFileSystem::read_file(const std::u16string& path, size_t maxBytes) {
    const UniqueHandle h(CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return {};
    Contents out;
    out.bytes.resize(maxBytes);
    size_t got = 0;
    while (got < maxBytes) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(maxBytes - got, 1 << 20));
        if (!ReadFile(h.get(), out.bytes.data() + got, ask, &n, nullptr)) return {};
        if (n == 0) break;
        got += n;
    }
    out.bytes.resize(got);
    out.ok = true;
    return out;
}

bool WinFileSystem::create_folders(const std::u16string& folder) {
    // std::filesystem creates every missing part of a path that mixes "/"
    // and "\" (CreateDirectoryW alone needs the parent to exist).
    const std::filesystem::path p(std::wstring(wide(folder)));
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return std::filesystem::is_directory(p, ec);
}

FileSystem::WriteOutcome WinFileSystem::write_new_file(const std::u16string& path, std::string_view bytes) {
    UniqueHandle h(CreateFileW(wide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return WriteOutcome::NotCreated;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(h.get(), bytes.data() + done, ask, &n, nullptr) || n == 0) return WriteOutcome::CreatedButFailed;
        done += n;
    }
    if (!FlushFileBuffers(h.get())) return WriteOutcome::CreatedButFailed;
    return WriteOutcome::Written;
}

bool WinFileSystem::replace_file(const std::u16string& source, const std::u16string& target) {
    return MoveFileExW(wide(source), wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void WinFileSystem::delete_file(const std::u16string& path) { DeleteFileW(wide(path)); }

FileSystem::Listing WinFileSystem::list_folder(const std::u16string& folder) {
    Listing out;
    WIN32_FIND_DATAW found;
    const UniqueFind search(FindFirstFileExW(wide(list_pattern(folder)), FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search) {
        // No entry at all (a drive root can have none) is an empty listing;
        // anything else, or no folder there, cannot be listed.
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide(folder));
        if (error == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            out.result = Listing::Result::Listed;
        return out;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry entry;
        entry.name.assign(reinterpret_cast<const char16_t*>(name.data()), name.size());
        entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.link =
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(found.dwReserved0);
        entry.size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        entry.lastWrite = file_time(found.ftLastWriteTime);
        out.entries.push_back(std::move(entry));
    } while (FindNextFileW(search.get(), &found));
    out.result = GetLastError() == ERROR_NO_MORE_FILES ? Listing::Result::Listed : Listing::Result::ReadFailed;
    return out;
}

namespace {

class WinAppendFile final : public FileSystem::AppendFile {
public:
    explicit WinAppendFile(UniqueHandle file) : file_(std::move(file)) {}

    bool append(std::string_view bytes) override {
        DWORD n = 0;
        return WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    }

    uint64_t size() override {
        LARGE_INTEGER s{};
        return GetFileSizeEx(file_.get(), &s) ? static_cast<uint64_t>(s.QuadPart) : 0;
    }

private:
    UniqueHandle file_;
};

}  // namespace

std::unique_ptr<FileSystem::AppendFile> WinFileSystem::open_append(const std::u16string& path) {
    UniqueHandle h(CreateFileW(wide(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return nullptr;
    return std::make_unique<WinAppendFile>(std::move(h));
}

}  // namespace qz::control
