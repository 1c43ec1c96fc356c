#pragma once
// Creating and opening the system's named kernel objects (events, mutexes,
// page-file mappings). Each call reports whether the name existed and the
// error of a failure, so no caller reads GetLastError after it.
#include "channel/win32/win_handle.h"

#include <cstdint>
#include <string>

namespace qz {

struct NamedObject {
    UniqueHandle handle;
    // create: the name was taken already and its object was opened;
    // open: the object was found (handle set, or refused other than with
    // ERROR_FILE_NOT_FOUND).
    bool existed = false;
    DWORD error = 0;  // GetLastError of a failed call, else 0

    explicit operator bool() const noexcept { return static_cast<bool>(handle); }
    bool not_found() const noexcept { return error == ERROR_FILE_NOT_FOUND; }
};

struct EventOptions {
    bool manualReset = false;
    bool initiallySet = false;
    DWORD access = EVENT_ALL_ACCESS;
    SECURITY_ATTRIBUTES* security = nullptr;  // default security when null
};

struct MutexOptions {
    DWORD access = MUTEX_ALL_ACCESS;
    SECURITY_ATTRIBUTES* security = nullptr;
};

[[nodiscard]] NamedObject create_named_event(const std::wstring& name, const EventOptions& options = {});
[[nodiscard]] NamedObject open_named_event(const std::wstring& name, DWORD access = SYNCHRONIZE);

// Created not owned.
[[nodiscard]] NamedObject create_named_mutex(const std::wstring& name, const MutexOptions& options = {});
[[nodiscard]] NamedObject open_named_mutex(const std::wstring& name, DWORD access = SYNCHRONIZE);

// A page-file mapping of `bytes` (an existing mapping of the name is opened
// whatever its size), read-write.
[[nodiscard]] NamedObject create_named_mapping(const std::wstring& name, uint64_t bytes);
// access: FILE_MAP_READ or FILE_MAP_ALL_ACCESS.
[[nodiscard]] NamedObject open_named_mapping(const std::wstring& name, DWORD access);

// MapViewOfFile of the first `bytes` of a mapping (0: all of it); none when
// the mapping is smaller or the call fails.
[[nodiscard]] inline MappedView map_view(HANDLE mapping, DWORD access, size_t bytes) noexcept {
    return MappedView(MapViewOfFile(mapping, access, 0, 0, bytes));
}

}  // namespace qz
