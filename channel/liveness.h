#pragma once
// Existence and liveness tests across processes. Every test errs towards
// "in use": only ERROR_FILE_NOT_FOUND counts as absent.
#include "channel/win32/win_handle.h"

#include <cstdint>
#include <string>

namespace qz {

enum class ObjectKind { Event, Mutex, Mapping };
enum class ObjectProbe { Found, Missing, Error };

// Opens the named object (SYNCHRONIZE, or FILE_MAP_READ for a mapping) and
// closes it at once: Missing only for ERROR_FILE_NOT_FOUND, Error (last
// error kept) for every other failure.
ObjectProbe probe_object(const std::wstring& name, ObjectKind kind);

// True unless the open fails with ERROR_FILE_NOT_FOUND.
inline bool object_exists(const std::wstring& name, ObjectKind kind) {
    return probe_object(name, kind) != ObjectProbe::Missing;
}

// Running: OpenProcess(SYNCHRONIZE) and a 0 ms wait times out, or the open
// is refused with ERROR_ACCESS_DENIED. Pid 0 is never running.
bool process_running(uint32_t pid);

// Creation FILETIME of a process as one u64; 0 on failure.
uint64_t process_creation_time(HANDLE process);

// Manual-reset, initially set presence event with the presence security
// descriptor; none on failure.
UniqueHandle create_presence_event(const std::wstring& name);

struct ChannelHeader;

// The clocks the pid-reuse rule reads: the performance counter (monotonic,
// the header's own clock) and the wall clock (process creation times).
struct LivenessClock {
    int64_t qpc = 0;
    int64_t qpcFrequency = 0;
    uint64_t filetime = 0;  // GetSystemTimeAsFileTime
    static LivenessClock now() noexcept;
};

// A copied header names a live producer: magic, version, size valid, state
// Live, producerPid not 0 and that process running. A process running under
// that pid whose heartbeat has stopped must also not have been created
// after the header's epoch (the reused pid of a crashed producer); while
// the heartbeat moves, no wall-clock step can make the producer dead.
bool producer_header_live(const ChannelHeader& copy, const LivenessClock& clock = LivenessClock::now());

bool receivers_present(uint32_t index);
// "ActiveProducer" exists, or a header of RGB32, NV12, YUY2 names a live
// producer; open or map failures other than absence count as present.
bool producer_present(uint32_t index);

// Someone else holds the camera's producer lease (0 ms probe; a probe that
// succeeded releases again at once).
bool producer_lease_held(uint32_t index);

}  // namespace qz
