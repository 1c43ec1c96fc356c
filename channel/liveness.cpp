/*
 * Tells whether a camera, a process or a lease is still in use, by probing kernel objects and
 * keeping no result between calls. The camera tests rest on two primitives: opening an object by
 * name, and a zero-timeout wait on a process or mutex handle. A named object that fails to open
 * for a reason other than absence counts as in use. An answer describes the moment of the probe
 * only, so a caller that acts on it needs its own lock.
 */
#include "channel/liveness.h"

#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/gates.h"
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"
#include "channel/win32/sddl_attributes.h"

namespace qz {

ObjectProbe probe_object(const std::wstring& name, ObjectKind kind) {
    NamedObject o;
    switch (kind) {
        case ObjectKind::Event: o = open_named_event(name); break;
        case ObjectKind::Mutex: o = open_named_mutex(name); break;
        case ObjectKind::Mapping: o = open_named_mapping(name, FILE_MAP_READ); break;
    }
    if (o) return ObjectProbe::Found;
    SetLastError(o.error);  // callers read why (Error)
    return o.not_found() ? ObjectProbe::Missing : ObjectProbe::Error;
}

bool process_running(uint32_t pid) {
    if (pid == 0) return false;
    UniqueHandle p(OpenProcess(SYNCHRONIZE, FALSE, pid));
    // A refused open still proves that the pid belongs to an existing process; an unused pid fails
    // with a different error.
    if (!p) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process object outlives its process while someone holds a handle to it, so a successful
    // open is not enough: only the timeout shows it still running.
    return WaitForSingleObject(p.get(), 0) == WAIT_TIMEOUT;
}

uint64_t process_creation_time(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!process || !GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    // High 1 and low 5 give 0x100000005.
    return (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

UniqueHandle create_presence_event(const std::wstring& name) {
    SddlAttributes sa(kPresenceEventSddl);
    if (!sa) return {};
    NamedObject event = create_named_event(
        name, {.manualReset = true, .initiallySet = true, .access = SYNCHRONIZE, .security = sa.get()});
    if (!event) SetLastError(event.error);  // callers read why
    return std::move(event.handle);
}

bool receivers_present(uint32_t index) {
    return object_exists(active_graphs_name(index), ObjectKind::Event) ||
           object_exists(consumer_lease_name(index), ObjectKind::Event);
}

LivenessClock LivenessClock::now() noexcept {
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    FILETIME wall{};
    GetSystemTimeAsFileTime(&wall);
    return {counter.QuadPart, frequency.QuadPart, (uint64_t{wall.dwHighDateTime} << 32) | wall.dwLowDateTime};
}

bool producer_header_live(const ChannelHeader& copy, const LivenessClock& clock) {
    if (!header_identity_valid(copy) || copy.state != static_cast<int32_t>(ChannelState::Live) || copy.producerPid == 0)
        return false;
    UniqueHandle p(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copy.producerPid));
    // The refusal may concern the query right alone, so process_running asks again with
    // SYNCHRONIZE only. Neither heartbeat nor creation time is looked at on this path.
    if (!p) return GetLastError() == ERROR_ACCESS_DENIED && process_running(copy.producerPid);
    if (WaitForSingleObject(p.get(), 0) != WAIT_TIMEOUT) return false;
    if (!producer_heartbeat_stopped(copy, clock.qpc, clock.qpcFrequency)) return true;
    return !process_newer_than_header(process_creation_time(p.get()), copy.epochQpc, clock.qpc, clock.filetime,
                                      clock.qpcFrequency);
}

bool producer_present(uint32_t index) {
    if (object_exists(active_producer_name(index), ObjectKind::Event)) return true;
    for (ChannelFormat format : {ChannelFormat::RGB32, ChannelFormat::NV12, ChannelFormat::YUY2}) {
        auto m = ChannelHeaderMapping::open(format, index, ChannelHeaderMapping::Access::ReadOnly);
        if (!m.valid()) {
            // Absence of one format's header says nothing about the others, so the search goes on.
            if (m.not_found()) continue;
            return true;
        }
        if (producer_header_live(copy_channel_header(m.view()))) return true;
    }
    return false;
}

bool producer_lease_held(uint32_t index) {
    NamedObject m = open_named_mutex(producer_lease_name(index), SYNCHRONIZE | MUTEX_MODIFY_STATE);
    if (!m) return !m.not_found();
    const DWORD r = WaitForSingleObject(m.handle.get(), 0);
    // An abandoned mutex also passes ownership to the waiting thread, so both results must be
    // released. A mutex lets its owner in again, so a lease held by the calling thread itself
    // reads as not held.
    const bool taken = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    const MutexHolder probe(std::move(m.handle), taken);  // released again at once
    return !taken;
}

}  // namespace qz
