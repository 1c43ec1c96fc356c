#pragma once
// Names of every named kernel object of the system: the per-session camera
// objects, the demand events, frame relays and stand-in textures, and the
// machine-wide presence objects. No other file writes a name prefix. Pure
// string building (also in the host build, where wchar_t is 4 bytes: the
// names are only handed to Win32 in the Windows build).
//
// index: camera index 0..3. ".v1" objects, relays and presence markers
// carry index + 1; ".v3" objects carry min(index + 1, 4); demand events the
// index itself.
#include "channel/channel_codes.h"

#include <cstdint>
#include <string>

namespace qz {

inline constexpr wchar_t kObjectPrefix[] = L"Local\\QZLAB.QZVCAM.";
inline constexpr wchar_t kPresenceStem[] = L"Global\\QZLAB.QZVCAM.MachinePresence.v1";
inline constexpr wchar_t kAdmissionGateName[] = L"Global\\QZLAB.QZVCAM.MachinePresence.v1.AdmissionGate";
inline constexpr wchar_t kAdministrationMutexName[] = L"Global\\QZLAB.QZVCAM.Management.v1";
// Held by the session's one control host for its whole life.
inline constexpr wchar_t kControlHostMutexName[] = L"Local\\QZLAB.QZVCAM.Manager.v1";

// "NV12", "YUY2", and "RGB32" for every other code (1 included).
const wchar_t* channel_format_name(ChannelFormat format);
inline const wchar_t* channel_format_name(uint32_t format) {
    return channel_format_name(static_cast<ChannelFormat>(format));
}

std::wstring channel_header_name(ChannelFormat format, uint32_t index);  // .<FMT>.v3
inline std::wstring channel_header_name(uint32_t format, uint32_t index) {
    return channel_header_name(static_cast<ChannelFormat>(format), index);
}
std::wstring consumer_lease_name(uint32_t index);                                   // .ConsumerLease.v3
std::wstring producer_lease_name(uint32_t index);                                   // .ProducerLease.v3
std::wstring consumer_request_name(uint32_t index);                                 // .ConsumerRequest.v3
std::wstring active_graphs_name(uint32_t index);                                    // .ActiveGraphs.v1
std::wstring consumer_registry_name(uint32_t index);                                // .Consumers.v1
std::wstring consumer_registry_lock_name(uint32_t index);                           // .Consumers.v1.Lock
std::wstring consumer_graph_name(uint32_t index, uint32_t pid, uint64_t graph_id);  // .Consumers.v1.Graph.<pid>.<id>
std::wstring active_producer_name(uint32_t index);                                  // .ActiveProducer.v1
std::wstring file_producer_name(uint32_t index);                                    // .FileProducer.v1
std::wstring management_gate_name(uint32_t index);                                  // .ManagementGate.v1

// A read-back group is named by the group itself; these names hang below it.
// group empty: "Local\QZLAB.QZVCAM.Demand.v1.<index>.<fmt>.<w>x<h>";
// otherwise "<group>.Demand.<fmt>.<w>x<h>" (fmt: the ChannelFormat code).
std::wstring demand_event_name(uint32_t index, ChannelFormat format, uint32_t width, uint32_t height,
                               const std::wstring& group = {});
// group empty: "Local\QZLAB.QZVCAM.Instance.<index + 1>.Relay.<fmt>.<w>x<h>.v2";
// otherwise "<group>.Relay.<fmt>.<w>x<h>.v2".
std::wstring relay_name(uint32_t index, ChannelFormat format, uint32_t width, uint32_t height,
                        const std::wstring& group = {});
std::wstring relay_mutex_name(const std::wstring& relay);                          // <relay>.Metadata
std::wstring relay_reader_event_name(const std::wstring& relay, uint32_t reader);  // <relay>.Frame.<r>

// Read-back groups (the OBS plug-in's SharedReadbackBlock, read by the
// filter). The block of camera index: "<RGB32 header name>.SharedReadback.v1".
std::wstring shared_readback_block_name(uint32_t index);
// The group: "Local\QZLAB.QZVCAM.SharedReadback.<pid>.<groupKey>.v1", the
// key in signed decimal; its events, held by receivers (index: the camera
// index itself): "<group>.Owner", "<group>.Member.<index>",
// "<group>.Follower.<index>".
std::wstring readback_group_name(uint32_t producer_pid, int64_t group_key);
std::wstring readback_group_owner_name(const std::wstring& group);
std::wstring readback_group_member_name(const std::wstring& group, uint32_t index);
std::wstring readback_group_follower_name(const std::wstring& group, uint32_t index);

// The shared-texture stand-in's mapping "Local\QZLAB.QZVCAM.SharedTexture.v1.<handle>"
// and its ".Lock" mutex. Wine test build only (object_names_standin.cpp):
// no shipped binary holds these names.
std::wstring standin_texture_name(uint32_t handle);
std::wstring standin_texture_lock_name(uint32_t handle);
// A named texture's mutex: "<name>.Lock" (its mapping is "<name>").
std::wstring standin_named_texture_lock_name(const std::wstring& name);
// "Local\QZLAB.QZVCAM.SharedTexture.v1.Fault.<step>": the stand-in's fault
// seam, an event whose presence makes that step fail.
std::wstring standin_texture_fault_name(const wchar_t* step);

// stem + ".Input." / ".Consumer." + (index + 1) + "." + pid; callers append
// ".Present" or ".Birth." + creation time.
std::wstring presence_marker_name(PresenceRole role, uint32_t index, uint32_t pid);
// stem + ".Process." + pid + ".Present"
std::wstring presence_process_marker_name(uint32_t pid);

}  // namespace qz
