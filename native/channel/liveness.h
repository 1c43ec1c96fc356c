#pragma once
// Existence and liveness tests across processes. Every test errs towards
// "in use": only ERROR_FILE_NOT_FOUND counts as absent.
#include "native/channel/win_handle.h"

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

// A copied header names a live producer: magic, version, size valid, state
// Live, producerPid not 0 and that process running, and that process not
// created after the header's epoch (a reused pid of a crashed producer).
bool producer_header_live(const ChannelHeader& copy);

bool receivers_present(uint32_t index);
// "ActiveProducer" exists, or a header of RGB32, NV12, YUY2 names a live
// producer; open or map failures other than absence count as present.
bool producer_present(uint32_t index);

// Someone else holds the camera's producer lease (0 ms probe; a probe that
// succeeded releases again at once).
bool producer_lease_held(uint32_t index);

}  // namespace qz
