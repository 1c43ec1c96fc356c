#include "native/channel/liveness.h"

#include "native/channel/object_names.h"

#include <sddl.h>

namespace qz {

bool object_exists(const std::wstring& name, ObjectKind kind) {
    HANDLE h = nullptr;
    switch (kind) {
        case ObjectKind::Event: h = OpenEventW(SYNCHRONIZE, FALSE, name.c_str()); break;
        case ObjectKind::Mutex: h = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()); break;
        case ObjectKind::Mapping: h = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()); break;
    }
    if (h) {
        CloseHandle(h);
        return true;
    }
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool process_running(uint32_t pid) {
    if (pid == 0) return false;
    UniqueHandle p(OpenProcess(SYNCHRONIZE, FALSE, pid));
    // A refused open proves that a process with this id exists, though not that it is still
    // running; it counts as running.
    if (!p) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process object can outlive its process while handles to it are open, and is then
    // signalled. Only a time-out means the process has not ended.
    return WaitForSingleObject(p.get(), 0) == WAIT_TIMEOUT;
}

uint64_t process_creation_time(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!process || !GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    // Joins the halves of the FILETIME: high 1 and low 5 give 4294967301.
    return (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

UniqueHandle create_presence_event(const std::wstring& name) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100000;;;AU)",
                                                              SDDL_REVISION_1, &sd, nullptr))
        return {};
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
    UniqueHandle h(CreateEventExW(&sa, name.c_str(), CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET, SYNCHRONIZE));
    DWORD err = GetLastError();
    LocalFree(sd);
    SetLastError(err);
    return h;
}

bool receivers_present(uint32_t index) {
    return object_exists(active_graphs_name(index), ObjectKind::Event) ||
           object_exists(consumer_lease_name(index), ObjectKind::Event);
}

bool producer_lease_held(uint32_t index) {
    UniqueHandle m(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, producer_lease_name(index).c_str()));
    if (!m) return GetLastError() != ERROR_FILE_NOT_FOUND;
    DWORD r = WaitForSingleObject(m.get(), 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
        ReleaseMutex(m.get());
        return false;
    }
    return true;
}

}  // namespace qz
