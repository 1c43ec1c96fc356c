// Machine presence with real processes: limits per camera and role, the
// admission gate, unidentifiable registrants and registrants that go away
// while another process counts.
#include "channel/machine_presence.h"

#include "channel/gates.h"
#include "channel/liveness.h"
#include "channel/object_names.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

using testkit::ChildProcess;
using testkit::NamedSignal;

constexpr DWORD kHelperWaitMs = 15000;

uint32_t arg_number(const std::vector<std::wstring>& args, size_t k) { return uint32_t(std::stoul(args.at(k))); }

// args: scope, tag, role, index, limit, objects. Registers `objects`
// registrations (same role and camera), signals "<tag>.registered" and holds
// them until "quit" (or unregisters on "<tag>.close", signalling
// "<tag>.closed"); exits with 10 + result when one is refused.
QZ_TEST_HELPER(presence_holder) {
    const std::wstring& scope = args.at(0);
    const std::wstring& tag = args.at(1);
    const auto role = PresenceRole(arg_number(args, 2));
    NamedSignal quit(scope, L"quit"), close(scope, tag + L".close");
    std::vector<MachinePresence> objects(arg_number(args, 5));
    for (auto& p : objects) {
        PresenceResult r = p.register_presence(role, arg_number(args, 3), arg_number(args, 4));
        if (r != PresenceResult::Registered) return 10 + int(r);
    }
    NamedSignal(scope, tag + L".registered").set();
    for (int k = 0; k < 6000 && !quit.wait(10); ++k) {
        if (close.wait(0) && !objects.empty()) {
            objects.clear();
            NamedSignal(scope, tag + L".closed").set();
        }
    }
    return 0;
}

// args: scope. Holds the admission gate until "quit".
QZ_TEST_HELPER(admission_holder) {
    AdmissionGateHolder gate = acquire_admission_gate(5000);
    if (!gate.owned()) return 1;
    NamedSignal(args.at(0), L"gate.held").set();
    NamedSignal(args.at(0), L"quit").wait(60000);
    return 0;
}

// args: scope, index. Registers and unregisters as receiver until "quit";
// exits with the number of failed registrations.
QZ_TEST_HELPER(presence_churn) {
    NamedSignal quit(args.at(0), L"quit");
    int failures = 0;
    while (!quit.wait(0)) {
        MachinePresence p;
        if (p.register_presence(PresenceRole::Consumer, arg_number(args, 1), 64) != PresenceResult::Registered)
            ++failures;
    }
    return failures;
}

// args: index. Registers as receiver and ends without unregistering.
QZ_TEST_HELPER(presence_flash) {
    static MachinePresence p;
    return int(p.register_presence(PresenceRole::Consumer, arg_number(args, 0), 64));
}

// args: scope. Runs until "quit".
QZ_TEST_HELPER(idle) {
    NamedSignal(args.at(0), L"quit").wait(60000);
    return 0;
}

class MachinePresenceTest : public ::testing::Test {
protected:
    std::wstring scope = testkit::signal_scope();
    NamedSignal quit{scope, L"quit"};
    std::vector<ChildProcess> children;

    void TearDown() override {
        quit.set();
        for (auto& c : children) c.wait(5000);
    }

    // Starts a holder and waits until it is registered; returns its place.
    size_t hold(const std::wstring& tag, PresenceRole role, uint32_t index, uint32_t limit, uint32_t objects = 1) {
        NamedSignal registered(scope, tag + L".registered");
        children.push_back(ChildProcess::spawn_helper(
            "presence_holder", {scope, tag, std::to_wstring(uint32_t(role)), std::to_wstring(index),
                                std::to_wstring(limit), std::to_wstring(objects)}));
        EXPECT_TRUE(registered.wait(kHelperWaitMs))
            << "holder " << std::string(tag.begin(), tag.end()) << " exit " << children.back().exit_code();
        return children.size() - 1;
    }
};

TEST_F(MachinePresenceTest, FiveReceiversPerCameraAcrossRolesAndCameras) {
    std::vector<size_t> receivers;
    for (int k = 0; k < 4; ++k) receivers.push_back(hold(L"r" + std::to_wstring(k), PresenceRole::Consumer, 0, 5));
    // The fifth registers twice: its second object finds its own complete
    // markers and is admitted at the limit.
    receivers.push_back(hold(L"r4", PresenceRole::Consumer, 0, 5, 2));
    hold(L"producer", PresenceRole::Input, 0, 64);
    hold(L"other1", PresenceRole::Consumer, 1, 5);
    hold(L"other2", PresenceRole::Consumer, 1, 5);

    MachinePresence sixth;
    EXPECT_EQ(sixth.register_presence(PresenceRole::Consumer, 0, 5), PresenceResult::LimitReached);
    EXPECT_STREQ(sixth.status(), "none");  // a refusal leaves the status as it was
    EXPECT_EQ(sixth.last_error(), 0u);
    EXPECT_FALSE(sixth.registered());

    MachinePresence second_camera;
    EXPECT_EQ(second_camera.register_presence(PresenceRole::Consumer, 1, 5), PresenceResult::Registered);
    EXPECT_STREQ(second_camera.status(), "registered");
    MachinePresence producer;
    EXPECT_EQ(producer.register_presence(PresenceRole::Input, 0, 64), PresenceResult::Registered);

    children[receivers[0]].kill();  // ends without unregistering
    EXPECT_EQ(sixth.register_presence(PresenceRole::Consumer, 0, 5), PresenceResult::Registered);
    EXPECT_STREQ(sixth.status(), "registered");
    EXPECT_EQ(sixth.register_presence(PresenceRole::Consumer, 0, 5), PresenceResult::Registered);  // already held

    // The sixth now counts against a newcomer.
    ChildProcess late = ChildProcess::spawn_helper("presence_holder", {scope, L"late", L"0", L"0", L"5", L"1"});
    ASSERT_TRUE(late.wait(kHelperWaitMs));
    EXPECT_EQ(late.exit_code(), 10u + uint32_t(PresenceResult::LimitReached));

    // Unregistering frees the place again.
    sixth.close_presence_markers();
    EXPECT_FALSE(sixth.registered());
    MachinePresence again;
    EXPECT_EQ(again.register_presence(PresenceRole::Consumer, 0, 5), PresenceResult::Registered);
}

TEST_F(MachinePresenceTest, ArgumentRefusalsTakeNoGate) {
    MachinePresence p;
    EXPECT_EQ(p.register_presence(PresenceRole::Consumer, 4, 5), PresenceResult::Failed);
    EXPECT_EQ(p.register_presence(PresenceRole::Input, 0, 0), PresenceResult::Failed);
    EXPECT_STREQ(p.status(), "none");
    EXPECT_EQ(p.last_error(), 0u);
    EXPECT_EQ(p.gate_wait_ms(), 0u);
}

TEST_F(MachinePresenceTest, GateHeldElsewhereFailsAfterOneSecond) {
    NamedSignal held(scope, L"gate.held");
    children.push_back(ChildProcess::spawn_helper("admission_holder", {scope}));
    ASSERT_TRUE(held.wait(kHelperWaitMs));
    MachinePresence p;
    EXPECT_EQ(p.register_presence(PresenceRole::Input, 2, 64), PresenceResult::Failed);
    EXPECT_STREQ(p.status(), "machine-gate");
    EXPECT_EQ(p.last_error(), uint32_t(ERROR_TIMEOUT));
    EXPECT_GE(p.gate_wait_ms(), 900u);
    EXPECT_LT(p.gate_wait_ms(), 10000u);
}

// Markers of a running process that do not carry its birth time (an
// earlier process with the same id, its markers still held elsewhere).
TEST_F(MachinePresenceTest, MarkersOfAnotherProcessLifeFailTheCount) {
    children.push_back(ChildProcess::spawn_helper("idle", {scope}));
    const uint32_t pid = children.back().pid();
    UniqueHandle process_marker = create_presence_event(presence_process_marker_name(pid));
    UniqueHandle present = create_presence_event(presence_marker_name(PresenceRole::Consumer, 2, pid) + L".Present");
    UniqueHandle old_birth = create_presence_event(presence_marker_name(PresenceRole::Consumer, 2, pid) + L".Birth.1");
    ASSERT_TRUE(process_marker && present && old_birth);

    MachinePresence receiver;
    EXPECT_EQ(receiver.register_presence(PresenceRole::Consumer, 2, 5), PresenceResult::Failed);
    EXPECT_STREQ(receiver.status(), "machine-snapshot");
    EXPECT_FALSE(receiver.registered());
    EXPECT_EQ(inspect_presence_peer(PresenceRole::Consumer, 2, pid), PeerState::Uncertain);

    MachinePresence producer;  // producers are never counted: no walk
    EXPECT_EQ(producer.register_presence(PresenceRole::Input, 2, 64), PresenceResult::Registered);
    MachinePresence other_camera;
    EXPECT_EQ(other_camera.register_presence(PresenceRole::Consumer, 3, 5), PresenceResult::Registered);
}

// A registrant that unregisters or ends between the steps of an
// inspection is no registrant: it neither counts nor fails the count.
TEST_F(MachinePresenceTest, RegistrantGoingAwayBetweenStepsIsSkipped) {
    struct Case {
        const char* what;
        PeerStep step;
        bool kill;  // end the process (and drop our handle to it) instead of unregistering
    } cases[] = {
        {"unregisters after its marker was found", PeerStep::PresentFound, false},
        {"unregisters after its process was opened", PeerStep::ProcessOpened, false},
        {"ends after its marker was found", PeerStep::PresentFound, true},
        {"ends after its process was opened", PeerStep::ProcessOpened, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring tag = L"g" + std::to_wstring(n++);
        const size_t k = hold(tag, PresenceRole::Consumer, 1, 5);
        const uint32_t pid = children[k].pid();
        ASSERT_EQ(inspect_presence_peer(PresenceRole::Consumer, 1, pid), PeerState::Live);
        const auto go_away = [&](PeerStep step) {
            if (step != c.step) return;
            if (c.kill) {
                ChildProcess doomed = std::move(children[k]);
                doomed.kill();
            } else {
                NamedSignal closed(scope, tag + L".closed");
                NamedSignal(scope, tag + L".close").set();
                EXPECT_TRUE(closed.wait(kHelperWaitMs));
            }
        };
        const PeerState got = inspect_presence_peer(PresenceRole::Consumer, 1, pid, go_away);
        if (c.kill)
            EXPECT_TRUE(got == PeerState::Vanished || got == PeerState::Ended) << int(got);
        else
            EXPECT_EQ(got, PeerState::Vanished);
        PeerCount count;
        EXPECT_TRUE(count_presence_peer(1, pid, count));
        EXPECT_EQ(count.count, 0u);
    }
}

// Many registrants that unregister or end while this process counts.
TEST_F(MachinePresenceTest, RegistrantsGoingAwayMidWalkAreSkipped) {
    constexpr uint32_t kCamera = 2;
    std::vector<ChildProcess> churners;
    for (int k = 0; k < 4; ++k)
        churners.push_back(ChildProcess::spawn_helper("presence_churn", {scope, std::to_wstring(kCamera)}));

    int registrations = 0, failures = 0;
    std::string causes;
    std::vector<ChildProcess> flashes;
    const ULONGLONG end = GetTickCount64() + 2500;
    while (GetTickCount64() < end) {
        if (flashes.size() < 40)
            flashes.push_back(ChildProcess::spawn_helper("presence_flash", {std::to_wstring(kCamera)}));
        MachinePresence p;
        ++registrations;
        if (p.register_presence(PresenceRole::Consumer, kCamera, 64) != PresenceResult::Registered) {
            ++failures;
            causes += std::string(p.status()) + " ";
        }
    }
    quit.set();
    for (auto& c : churners) {
        ASSERT_TRUE(c.wait(kHelperWaitMs));
        EXPECT_EQ(c.exit_code(), 0u) << "failed registrations in a churning process";
    }
    for (auto& f : flashes) {
        ASSERT_TRUE(f.wait(kHelperWaitMs));
        EXPECT_EQ(f.exit_code(), uint32_t(PresenceResult::Registered));
    }
    EXPECT_EQ(failures, 0) << "of " << registrations << ": " << causes;
    EXPECT_GT(registrations, 20);
}

}  // namespace
}  // namespace qz
