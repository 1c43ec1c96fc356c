// QZVCAMIdleProbe run as a program against real camera users.
#include "probes/tests/camera_users.h"

#include "channel/object_names.h"
#include "channel/win32/win_handle.h"

#include <functional>

namespace qz::test {
namespace {

constexpr wchar_t kExe[] = L"QZVCAMIdleProbe.exe";
const std::wstring kReserved = L"--reserved";

using IdleProbeTest = CameraUsersTest;

// Runs each case twice on the same set-up, without and with --reserved. A busy camera is expected
// as 10 plus the lowest busy index.
TEST_F(IdleProbeTest, CameraUse) {
    struct Case {
        const char* what;
        std::function<void(IdleProbeTest&)> setup;
        DWORD gated, reserved;  // exit codes without and with "--reserved"
    } cases[] = {
        {"idle machine", {}, 0, 0},
        {"a running graph on index 1", [](auto& t) { t.start(UserKind::ActiveGraphs, {L"1"}); }, 11, 11},
        {"a read-back owner on index 2", [](auto& t) { t.start(UserKind::ConsumerLease, {L"2"}); }, 12, 12},
        {"file input on index 3, plug-in on index 2",
         [](auto& t) {
             // Indexes 3 and 2 are both busy; the search goes upwards, so the answer is 10 + 2 =
             // 12 and index 3 is not named.
             t.start(UserKind::ProducerLease, {L"3"});
             t.start(UserKind::LiveHeader, {L"3"});
             t.start(UserKind::ActiveProducer, {L"2"});
         },
         12, 12},
        {"a live header on index 3", [](auto& t) { t.start(UserKind::LiveHeader, {L"3"}); }, 13, 13},
        {"only the producer lease of index 3 held", [](auto& t) { t.start(UserKind::ProducerLease, {L"3"}); }, 13, 0},
        {"management gate of index 1 held", [](auto& t) { t.start(UserKind::ManagementGate, {L"1"}); }, 11, 0},
        {"machine presence alone is not looked at",
         [](auto& t) {
             t.start(UserKind::Presence, {L"0", L"0"});
         },
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The idle case has an empty function, and calling that would throw
        // std::bad_function_call.
        if (c.setup) c.setup(*this);
        // Pid 0 means there is no process to wait for.
        EXPECT_EQ(run(kExe, {L"0"}).exit, c.gated);
        EXPECT_EQ(run(kExe, {L"0", kReserved}).exit, c.reserved);
        end_users();
    }
}

// Signs, blanks, letters, a value one above the 32-bit maximum, wrong case, wrong order and a
// repeated flag must each give 2.
TEST_F(IdleProbeTest, BadArguments) {
    const std::vector<std::vector<std::wstring>> cases = {
        {},
        {L""},
        {L"12x"},
        {L"-1"},
        {L"+5"},
        {L" 5"},
        {L"4294967296"},
        {L"5", L"--RESERVED"},
        {kReserved},
        {L"5", kReserved, kReserved},
        {kReserved, L"5"},
    };
    for (const auto& args : cases) EXPECT_EQ(run(kExe, args).exit, 2u) << args.size();
}

TEST_F(IdleProbeTest, WaitsForTheProcess) {
    // Already ended: no wait.
    start(UserKind::Sleeper, {L"0"});
    const std::wstring ended = std::to_wstring(users.back().pid());
    ASSERT_TRUE(users.back().wait(10000));
    EXPECT_EQ(run(kExe, {ended}).exit, 0u);
    // 4294967295 still fits 32 bits, so it passes the parser and reaches the lookup of the
    // process.
    EXPECT_EQ(run(kExe, {L"4294967295"}).exit, 0u);  // no such process

    // Ends after a second: the probe waits, then tests the cameras.
    start(UserKind::ActiveGraphs, {L"0"});
    const uint32_t sleeper = start(UserKind::Sleeper, {L"1000"});
    const Run r = run(kExe, {std::to_wstring(sleeper)});
    EXPECT_EQ(r.exit, 10u);
    // 800 ms rather than 1000, since the sleeper is already running before the clock of this run
    // starts.
    EXPECT_GE(r.ms, 800u);
    EXPECT_LT(r.ms, 15000u);
}

TEST_F(IdleProbeTest, ProcessOutlivingTheWaitGivesThree) {
    start(UserKind::ActiveGraphs, {L"0"});  // not tested: the wait fails first
    const uint32_t sleeper = start(UserKind::Sleeper, {L"60000"});
    // The probe itself waits 20 s, so this run gets 60 s instead of the default 30 to leave room.
    const Run r = run(kExe, {std::to_wstring(sleeper)}, 60000);
    EXPECT_EQ(r.exit, 3u);
    EXPECT_GE(r.ms, 19000u);
}

// Gates taken before a busy camera is found are released, not abandoned.
TEST_F(IdleProbeTest, GatesAreReleasedOnEveryAnswer) {
    std::vector<qz::UniqueHandle> gates;  // kept open so the mutexes outlive the probe
    for (uint32_t i = 0; i < 4; ++i) gates.emplace_back(CreateMutexW(nullptr, FALSE, management_gate_name(i).c_str()));
    // A mutex whose owner ended without releasing it gives WAIT_ABANDONED, so WAIT_OBJECT_0 shows
    // a proper release. Each one is released again for the next probe run.
    const auto expect_released = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(WaitForSingleObject(gates[i].get(), 0), WAIT_OBJECT_0) << "gate " << i;
            ReleaseMutex(gates[i].get());
        }
    };
    EXPECT_EQ(run(kExe, {L"0"}).exit, 0u);
    expect_released(4);
    start(UserKind::ConsumerLease, {L"2"});
    EXPECT_EQ(run(kExe, {L"0"}).exit, 12u);
    // The search stops at index 2 after taking gates 0, 1 and 2, so three are checked.
    expect_released(3);
}

}  // namespace
}  // namespace qz::test
