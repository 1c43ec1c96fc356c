#pragma once
// Names of the per-session camera objects and the machine-wide presence
// objects. Pure string building (also in the host build, where wchar_t is
// 4 bytes: the names are only handed to Win32 in the Windows build).
//
// index: camera index 0..3. ".v1" objects and presence markers carry
// index + 1; ".v3" objects carry min(index + 1, 4).
#include "native/channel/channel_codes.h"

#include <cstdint>
#include <string>

namespace qz {

inline constexpr wchar_t kInstancePrefix[] = L"Local\\QZLAB.QZVCAM.Instance.";
inline constexpr wchar_t kPresenceStem[] = L"Global\\QZLAB.QZVCAM.MachinePresence.v1";
inline constexpr wchar_t kAdmissionGateName[] = L"Global\\QZLAB.QZVCAM.MachinePresence.v1.AdmissionGate";
inline constexpr wchar_t kAdministrationMutexName[] = L"Global\\QZLAB.QZVCAM.Management.v1";
// Held by the session's one control host for its whole life.
inline constexpr wchar_t kControlHostMutexName[] = L"Local\\QZLAB.QZVCAM.Manager.v1";

// "RGB32" for every format code other than 2 ("NV12") and 3 ("YUY2").
const wchar_t* channel_format_name(uint32_t format);

std::wstring channel_header_name(uint32_t format, uint32_t index);  // .<FMT>.v3
std::wstring consumer_lease_name(uint32_t index);                   // .ConsumerLease.v3
std::wstring producer_lease_name(uint32_t index);                   // .ProducerLease.v3
std::wstring active_graphs_name(uint32_t index);                    // .ActiveGraphs.v1
std::wstring consumer_registry_name(uint32_t index);                // .Consumers.v1
std::wstring consumer_registry_lock_name(uint32_t index);           // .Consumers.v1.Lock
std::wstring consumer_graph_name(uint32_t index, uint32_t pid, uint64_t graph_id);  // .Consumers.v1.Graph.<pid>.<id>
std::wstring active_producer_name(uint32_t index);                  // .ActiveProducer.v1
std::wstring file_producer_name(uint32_t index);                    // .FileProducer.v1
std::wstring management_gate_name(uint32_t index);                  // .ManagementGate.v1

// stem + ".Input." / ".Consumer." + (index + 1) + "." + pid; callers append
// ".Present" or ".Birth." + creation time.
std::wstring presence_marker_name(PresenceRole role, uint32_t index, uint32_t pid);
// stem + ".Process." + pid + ".Present"
std::wstring presence_process_marker_name(uint32_t pid);

}  // namespace qz
