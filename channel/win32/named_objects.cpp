#include "channel/win32/named_objects.h"

namespace qz {
namespace {

NamedObject created(HANDLE h) {
    const DWORD error = GetLastError();
    NamedObject o;
    o.handle.reset(h);
    if (!o.handle)
        o.error = error;
    else
        o.existed = error == ERROR_ALREADY_EXISTS;
    return o;
}

NamedObject opened(HANDLE h) {
    const DWORD error = GetLastError();
    NamedObject o;
    o.handle.reset(h);
    if (!o.handle) o.error = error;
    o.existed = o.handle || o.error != ERROR_FILE_NOT_FOUND;
    return o;
}

}  // namespace

NamedObject create_named_event(const std::wstring& name, const EventOptions& options) {
    const DWORD flags =
        (options.manualReset ? CREATE_EVENT_MANUAL_RESET : 0u) | (options.initiallySet ? CREATE_EVENT_INITIAL_SET : 0u);
    return created(CreateEventExW(options.security, name.c_str(), flags, options.access));
}

NamedObject open_named_event(const std::wstring& name, DWORD access) {
    return opened(OpenEventW(access, FALSE, name.c_str()));
}

NamedObject create_named_mutex(const std::wstring& name, const MutexOptions& options) {
    return created(CreateMutexExW(options.security, name.c_str(), 0, options.access));
}

NamedObject open_named_mutex(const std::wstring& name, DWORD access) {
    return opened(OpenMutexW(access, FALSE, name.c_str()));
}

NamedObject create_named_mapping(const std::wstring& name, uint64_t bytes) {
    return created(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(bytes >> 32),
                                      static_cast<DWORD>(bytes), name.c_str()));
}

NamedObject open_named_mapping(const std::wstring& name, DWORD access) {
    return opened(OpenFileMappingW(access, FALSE, name.c_str()));
}

}  // namespace qz
