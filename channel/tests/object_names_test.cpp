#include "channel/object_names.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(ObjectNames, PerCameraObjects) {
    struct Case {
        std::wstring got;
        const char* want;
    } cases[] = {
        {channel_header_name(2, 0), "Local\\QZLAB.QZVCAM.Instance.1.NV12.v3"},
        {channel_header_name(3, 1), "Local\\QZLAB.QZVCAM.Instance.2.YUY2.v3"},
        {channel_header_name(1, 3), "Local\\QZLAB.QZVCAM.Instance.4.RGB32.v3"},
        {channel_header_name(0, 2), "Local\\QZLAB.QZVCAM.Instance.3.RGB32.v3"},
        {channel_header_name(7, 2), "Local\\QZLAB.QZVCAM.Instance.3.RGB32.v3"},
        {channel_header_name(2, 9), "Local\\QZLAB.QZVCAM.Instance.4.NV12.v3"},
        {consumer_lease_name(0), "Local\\QZLAB.QZVCAM.Instance.1.ConsumerLease.v3"},
        {consumer_lease_name(5), "Local\\QZLAB.QZVCAM.Instance.4.ConsumerLease.v3"},
        {producer_lease_name(4), "Local\\QZLAB.QZVCAM.Instance.4.ProducerLease.v3"},
        {management_gate_name(3), "Local\\QZLAB.QZVCAM.Instance.4.ManagementGate.v1"},
        {management_gate_name(4), "Local\\QZLAB.QZVCAM.Instance.5.ManagementGate.v1"},
        {active_graphs_name(1), "Local\\QZLAB.QZVCAM.Instance.2.ActiveGraphs.v1"},
        {consumer_registry_name(2), "Local\\QZLAB.QZVCAM.Instance.3.Consumers.v1"},
        {consumer_registry_lock_name(0), "Local\\QZLAB.QZVCAM.Instance.1.Consumers.v1.Lock"},
        {consumer_graph_name(0, 4242, 18446744073709551615ull),
         "Local\\QZLAB.QZVCAM.Instance.1.Consumers.v1.Graph.4242.18446744073709551615"},
        {active_producer_name(3), "Local\\QZLAB.QZVCAM.Instance.4.ActiveProducer.v1"},
        {file_producer_name(0), "Local\\QZLAB.QZVCAM.Instance.1.FileProducer.v1"},
        {presence_marker_name(PresenceRole::Input, 0, 77), "Global\\QZLAB.QZVCAM.MachinePresence.v1.Input.1.77"},
        {presence_marker_name(PresenceRole::Consumer, 3, 4000000000u),
         "Global\\QZLAB.QZVCAM.MachinePresence.v1.Consumer.4.4000000000"},
        {presence_process_marker_name(12), "Global\\QZLAB.QZVCAM.MachinePresence.v1.Process.12.Present"},
        {kAdmissionGateName, "Global\\QZLAB.QZVCAM.MachinePresence.v1.AdmissionGate"},
        {kAdministrationMutexName, "Global\\QZLAB.QZVCAM.Management.v1"},
        {kControlHostMutexName, "Local\\QZLAB.QZVCAM.Manager.v1"},
        {consumer_request_name(1), "Local\\QZLAB.QZVCAM.Instance.2.ConsumerRequest.v3"},
        {consumer_request_name(7), "Local\\QZLAB.QZVCAM.Instance.4.ConsumerRequest.v3"},
    };
    for (const auto& c : cases) EXPECT_EQ(narrow(c.got), c.want);
}

TEST(ObjectNames, RelaysAndDemandOfCamerasAndGroups) {
    struct Case {
        std::wstring got;
        const char* want;
    } cases[] = {
        {relay_name(0, ChannelFormat::NV12, 1280, 720), "Local\\QZLAB.QZVCAM.Instance.1.Relay.2.1280x720.v2"},
        {relay_name(3, ChannelFormat::RGB32, 1920, 1080), "Local\\QZLAB.QZVCAM.Instance.4.Relay.1.1920x1080.v2"},
        {relay_name(0, ChannelFormat::YUY2, 640, 480, L"Local\\G"), "Local\\G.Relay.3.640x480.v2"},
        {relay_mutex_name(L"Local\\R"), "Local\\R.Metadata"},
        {relay_reader_event_name(L"Local\\R", 31), "Local\\R.Frame.31"},
        {demand_event_name(0, ChannelFormat::NV12, 1280, 720), "Local\\QZLAB.QZVCAM.Demand.v1.0.2.1280x720"},
        {demand_event_name(2, ChannelFormat::RGB32, 1920, 1080, L"Local\\G"), "Local\\G.Demand.1.1920x1080"},
    };
    for (const auto& c : cases) EXPECT_EQ(narrow(c.got), c.want);
}

TEST(ObjectNames, ReadbackGroupsAndTheirEvents) {
    const std::wstring group = readback_group_name(4242, -17);
    struct Case {
        std::wstring got;
        const char* want;
    } cases[] = {
        {shared_readback_block_name(0), "Local\\QZLAB.QZVCAM.Instance.1.RGB32.v3.SharedReadback.v1"},
        {shared_readback_block_name(3), "Local\\QZLAB.QZVCAM.Instance.4.RGB32.v3.SharedReadback.v1"},
        {shared_readback_block_name(6), "Local\\QZLAB.QZVCAM.Instance.4.RGB32.v3.SharedReadback.v1"},
        {readback_group_name(4000000000u, 9223372036854775807),
         "Local\\QZLAB.QZVCAM.SharedReadback.4000000000.9223372036854775807.v1"},
        {group, "Local\\QZLAB.QZVCAM.SharedReadback.4242.-17.v1"},
        {readback_group_owner_name(group), "Local\\QZLAB.QZVCAM.SharedReadback.4242.-17.v1.Owner"},
        {readback_group_member_name(group, 2), "Local\\QZLAB.QZVCAM.SharedReadback.4242.-17.v1.Member.2"},
        {readback_group_follower_name(group, 0), "Local\\QZLAB.QZVCAM.SharedReadback.4242.-17.v1.Follower.0"},
        {relay_name(0, ChannelFormat::RGB32, 1920, 1080, group),
         "Local\\QZLAB.QZVCAM.SharedReadback.4242.-17.v1.Relay.1.1920x1080.v2"},
        {demand_event_name(1, ChannelFormat::NV12, 1280, 720, group),
         "Local\\QZLAB.QZVCAM.SharedReadback.4242.-17.v1.Demand.2.1280x720"},
    };
    for (const auto& c : cases) EXPECT_EQ(narrow(c.got), c.want);
}

}  // namespace
}  // namespace qz
