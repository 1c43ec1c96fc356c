#include "native/channel/object_names.h"

#include <algorithm>

namespace qz {
namespace {

std::wstring decimal(uint64_t v) { return std::to_wstring(v); }

std::wstring v1_object(uint32_t index, const wchar_t* suffix) {
    return std::wstring(kInstancePrefix) + decimal(uint64_t{index} + 1) + suffix;
}

std::wstring v3_object(uint32_t index, const wchar_t* suffix) {
    return std::wstring(kInstancePrefix) + decimal(std::min<uint64_t>(uint64_t{index} + 1, 4)) + suffix;
}

}  // namespace

const wchar_t* channel_format_name(uint32_t format) {
    switch (format) {
        case static_cast<uint32_t>(ChannelFormat::NV12): return L"NV12";
        case static_cast<uint32_t>(ChannelFormat::YUY2): return L"YUY2";
        default: return L"RGB32";
    }
}

std::wstring channel_header_name(uint32_t format, uint32_t index) {
    return v3_object(index, (std::wstring(L".") + channel_format_name(format) + L".v3").c_str());
}

std::wstring consumer_lease_name(uint32_t index) { return v3_object(index, L".ConsumerLease.v3"); }
std::wstring producer_lease_name(uint32_t index) { return v3_object(index, L".ProducerLease.v3"); }
std::wstring active_graphs_name(uint32_t index) { return v1_object(index, L".ActiveGraphs.v1"); }
std::wstring consumer_registry_name(uint32_t index) { return v1_object(index, L".Consumers.v1"); }
std::wstring consumer_registry_lock_name(uint32_t index) { return consumer_registry_name(index) + L".Lock"; }

std::wstring consumer_graph_name(uint32_t index, uint32_t pid, uint64_t graph_id) {
    return consumer_registry_name(index) + L".Graph." + decimal(pid) + L"." + decimal(graph_id);
}

std::wstring active_producer_name(uint32_t index) { return v1_object(index, L".ActiveProducer.v1"); }
std::wstring file_producer_name(uint32_t index) { return v1_object(index, L".FileProducer.v1"); }
std::wstring management_gate_name(uint32_t index) { return v1_object(index, L".ManagementGate.v1"); }

std::wstring presence_marker_name(PresenceRole role, uint32_t index, uint32_t pid) {
    const wchar_t* part = role == PresenceRole::Input ? L".Input." : L".Consumer.";
    // One-based like the v1 objects and not capped: index 0 with pid 500 ends in "1.500".
    return std::wstring(kPresenceStem) + part + decimal(uint64_t{index} + 1) + L"." + decimal(pid);
}

std::wstring presence_process_marker_name(uint32_t pid) {
    return std::wstring(kPresenceStem) + L".Process." + decimal(pid) + L".Present";
}

}  // namespace qz
