#pragma once
// Helper processes that play camera users for the probe tests, and a
// fixture that starts them. Every helper takes (scope, tag, ...), signals
// "<tag>.ready" once it is in place and holds it until "quit".
#include "channel/channel_codes.h"
#include "testkit/child_process.h"
#include "testkit/named_signal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::test {

enum class UserKind {
    Presence,          // extra: role, index            — a registration in the machine presence
    AdmissionGate,     //                                — holds the admission gate
    ManagementGate,    // extra: index                  — holds a camera's management gate
    ProducerLease,     // extra: index                  — holds a camera's producer lease (file input)
    ActiveProducer,    // extra: index                  — the plug-in's "ActiveProducer" event
    ActiveGraphs,      // extra: index                  — a running graph's "ActiveGraphs" event
    ConsumerLease,     // extra: index                  — the read-back owner's "ConsumerLease" event
    LiveHeader,        // extra: index                  — a Live RGB32 header of this process
    OtherLifeMarkers,  // extra: index                  — receiver markers of its own pid, wrong birth
    Sleeper,           // extra: milliseconds           — runs that long, then ends (no ready signal)
};

class CameraUsersTest : public ::testing::Test {
public:  // the case tables' set-up functions start users
    std::wstring scope = testkit::signal_scope();
    testkit::NamedSignal quit{scope, L"quit"};
    std::vector<testkit::ChildProcess> users;

    void TearDown() override { end_users(); }
    void end_users();

    // Starts one user and waits until it is in place; returns its pid.
    uint32_t start(UserKind kind, std::vector<std::wstring> extra = {});

    struct Run {
        DWORD exit = 0;
        std::string out;
        ULONGLONG ms = 0;
    };
    // Runs an exe beside the test and waits up to `timeout_ms` for its end.
    static Run run(const wchar_t* exe, const std::vector<std::wstring>& args, DWORD timeout_ms = 30000);
};

}  // namespace qz::test
