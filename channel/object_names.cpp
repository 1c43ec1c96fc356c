/*
 * Builds the names by which separate processes find the same kernel object, joining a prefix, a
 * camera number and a suffix. Two private helpers turn the camera index into its number, and
 * dependent names such as locks and group events append to the full name of their parent.
 * Processes meet only when both build the identical string, so a change to a separator, number or
 * version suffix cuts them off from programs that still use the old one.
 */
#include "channel/object_names.h"

#include <algorithm>

namespace qz {
namespace {

std::wstring decimal(uint64_t v) { return std::to_wstring(v); }

std::wstring code(ChannelFormat format) { return decimal(static_cast<uint32_t>(format)); }

// Takes the number as it is to appear: 1 with suffix ".X" ends in "Instance.1.X".
std::wstring instance_object(uint64_t n, const std::wstring& suffix) {
    return std::wstring(kObjectPrefix) + L"Instance." + decimal(n) + suffix;
}

std::wstring v1_object(uint32_t index, const std::wstring& suffix) {
    // Widened before adding, so the largest 32-bit index gives 4294967296 instead of wrapping to
    // 0.
    return instance_object(uint64_t{index} + 1, suffix);
}

std::wstring v3_object(uint32_t index, const std::wstring& suffix) {
    // Indexes 0 to 3 give 1 to 4, and every higher index gives 4 as well, so index 7 shares its
    // names with index 3.
    return instance_object(std::min<uint64_t>(uint64_t{index} + 1, 4), suffix);
}

// "<fmt>.<w>x<h>"
std::wstring format_and_size(ChannelFormat format, uint32_t width, uint32_t height) {
    return code(format) + L"." + decimal(width) + L"x" + decimal(height);
}

}  // namespace

const wchar_t* channel_format_name(ChannelFormat format) {
    switch (format) {
        case ChannelFormat::NV12: return L"NV12";
        case ChannelFormat::YUY2: return L"YUY2";
        default: return L"RGB32";
    }
}

std::wstring channel_header_name(ChannelFormat format, uint32_t index) {
    return v3_object(index, std::wstring(L".") + channel_format_name(format) + L".v3");
}

std::wstring consumer_lease_name(uint32_t index) { return v3_object(index, L".ConsumerLease.v3"); }
std::wstring producer_lease_name(uint32_t index) { return v3_object(index, L".ProducerLease.v3"); }
std::wstring consumer_request_name(uint32_t index) { return v3_object(index, L".ConsumerRequest.v3"); }
std::wstring active_graphs_name(uint32_t index) { return v1_object(index, L".ActiveGraphs.v1"); }
std::wstring consumer_registry_name(uint32_t index) { return v1_object(index, L".Consumers.v1"); }
std::wstring consumer_registry_lock_name(uint32_t index) { return consumer_registry_name(index) + L".Lock"; }

std::wstring consumer_graph_name(uint32_t index, uint32_t pid, uint64_t graph_id) {
    return consumer_registry_name(index) + L".Graph." + decimal(pid) + L"." + decimal(graph_id);
}

std::wstring active_producer_name(uint32_t index) { return v1_object(index, L".ActiveProducer.v1"); }
std::wstring file_producer_name(uint32_t index) { return v1_object(index, L".FileProducer.v1"); }
std::wstring management_gate_name(uint32_t index) { return v1_object(index, L".ManagementGate.v1"); }

std::wstring demand_event_name(uint32_t index, ChannelFormat format, uint32_t width, uint32_t height,
                               const std::wstring& group) {
    const std::wstring tail = format_and_size(format, width, height);
    // With a group the index is left out, so cameras of one group that ask for the same format and
    // size share one event. Without it, index 1 at 1280x720 starts with "Demand.v1.1." and ends in
    // ".1280x720".
    if (!group.empty()) return group + L".Demand." + tail;
    return std::wstring(kObjectPrefix) + L"Demand.v1." + decimal(index) + L"." + tail;
}

std::wstring relay_name(uint32_t index, ChannelFormat format, uint32_t width, uint32_t height,
                        const std::wstring& group) {
    const std::wstring tail = L".Relay." + format_and_size(format, width, height) + L".v2";
    // As with demand events, a group replaces the camera number, and its members share the relay
    // of a given format and size.
    return group.empty() ? v1_object(index, tail) : group + tail;
}

std::wstring relay_mutex_name(const std::wstring& relay) { return relay + L".Metadata"; }

std::wstring relay_reader_event_name(const std::wstring& relay, uint32_t reader) {
    return relay + L".Frame." + decimal(reader);
}

std::wstring shared_readback_block_name(uint32_t index) {
    // Hangs below the RGB32 header name whatever format is in use, and so takes over its limit of
    // 4: index 0 gives "Instance.1.RGB32.v3.SharedReadback.v1" after the prefix.
    return channel_header_name(ChannelFormat::RGB32, index) + L".SharedReadback.v1";
}

std::wstring readback_group_name(uint32_t producer_pid, int64_t group_key) {
    // The key skips decimal(), which takes an unsigned value and would write -1 as
    // 18446744073709551615.
    return std::wstring(kObjectPrefix) + L"SharedReadback." + decimal(producer_pid) + L"." +
           std::to_wstring(group_key) + L".v1";
}

std::wstring readback_group_owner_name(const std::wstring& group) { return group + L".Owner"; }

std::wstring readback_group_member_name(const std::wstring& group, uint32_t index) {
    return group + L".Member." + decimal(index);
}

std::wstring readback_group_follower_name(const std::wstring& group, uint32_t index) {
    return group + L".Follower." + decimal(index);
}

std::wstring presence_marker_name(PresenceRole role, uint32_t index, uint32_t pid) {
    // Any role other than Input is named as a consumer. For index 0 and pid 1234 a consumer gets
    // the stem plus ".Consumer.1.1234".
    const wchar_t* part = role == PresenceRole::Input ? L".Input." : L".Consumer.";
    return std::wstring(kPresenceStem) + part + decimal(uint64_t{index} + 1) + L"." + decimal(pid);
}

std::wstring presence_process_marker_name(uint32_t pid) {
    return std::wstring(kPresenceStem) + L".Process." + decimal(pid) + L".Present";
}

}  // namespace qz
