// QZVCAMUpdateGate run as a program against real camera users.
#include "probes/tests/camera_users.h"
#include "probes/tests/json_reader.h"

#include <functional>

namespace qz::test {
namespace {

constexpr wchar_t kExe[] = L"QZVCAMUpdateGate.exe";
const std::wstring kCheck = L"--check-update-admission";
const std::wstring kReserved = L"--reserved";
// Role numbers as text; the helper casts them to PresenceRole.
const std::wstring kConsumer = L"0", kInput = L"1";

using UpdateGateTest = CameraUsersTest;

// Each case starts its users, runs the gate program once and compares the exit code and the fields
// of its JSON line.
TEST_F(UpdateGateTest, Answers) {
    struct Case {
        const char* what;
        std::function<void(UpdateGateTest&)> setup;
        std::vector<std::wstring> args;
        DWORD exit;
        bool known;
        // Indexed from 0 while the case names count cameras from 1: camera 2 is element 1. Left
        // out, they mean no receivers and no producers.
        std::array<uint64_t, 4> consumers = {};
        std::array<bool, 4> inputs = {};
    } cases[] = {
        {"idle machine", {}, {kCheck}, 0, true},
        {"a receiver of camera 2",
         [](auto& t) {
             t.start(UserKind::Presence, {kConsumer, L"1"});
         },
         {kCheck},
         4,
         true,
         {0, 1, 0, 0}},
        {"a producer on camera 1",
         [](auto& t) {
             t.start(UserKind::Presence, {kInput, L"0"});
         },
         {kCheck},
         4,
         true,
         {},
         {true, false, false, false}},
        {"two receivers of camera 2 and a producer on camera 4",
         [](auto& t) {
             // Two separate processes, because the scan counts one process at most once per role
             // and camera.
             t.start(UserKind::Presence, {kConsumer, L"1"});
             t.start(UserKind::Presence, {kConsumer, L"1"});
             t.start(UserKind::Presence, {kInput, L"3"});
         },
         {kCheck},
         4,
         true,
         {0, 2, 0, 0},
         {false, false, false, true}},
        {"another process holds the admission gate",
         [](auto& t) { t.start(UserKind::AdmissionGate); },
         {kCheck},
         4,
         false},
        {"reserved while nobody holds the gate", {}, {kCheck, kReserved}, 4, false},
        {"reserved while the caller holds the gate",
         [](auto& t) { t.start(UserKind::AdmissionGate); },
         {kCheck, kReserved},
         0,
         true},
        {"reserved, a receiver of camera 3 registered before",
         [](auto& t) {
             t.start(UserKind::Presence, {kConsumer, L"2"});
             t.start(UserKind::AdmissionGate);
         },
         {kCheck, kReserved},
         4,
         true,
         {0, 0, 1, 0}},
        {"a receiver that cannot be identified",
         [](auto& t) { t.start(UserKind::OtherLifeMarkers, {L"0"}); },
         {kCheck},
         4,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setup) c.setup(*this);
        Run r = run(kExe, c.args);
        EXPECT_EQ(r.exit, c.exit);
        // Stops the test on empty output, since size() - 1 and pop_back below need at least one
        // byte.
        ASSERT_FALSE(r.out.empty());
        // The first newline must also be the last byte, which rules out a second line and a
        // missing end.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "exactly one line: " << r.out;
        // The reader accepts no bytes after the value.
        r.out.pop_back();
        // The reader throws on malformed text; caught here, it becomes a failure that shows the
        // output, and the remaining cases still run.
        try {
            const Json json = JsonReader(r.out).read_compact();
            ASSERT_EQ(json.keys(), (std::vector<std::string>{"cameras", "canUpdate", "known", "networkRequests"}));
            EXPECT_EQ(json.at("known").boolean, c.known);
            // The exit code and canUpdate must agree: 0 goes with true, 4 with false.
            EXPECT_EQ(json.at("canUpdate").boolean, c.exit == 0);
            EXPECT_EQ(json.at("networkRequests").kind, Json::Kind::Number);
            EXPECT_EQ(json.at("networkRequests").text, "0");
            const Json& cameras = json.at("cameras");
            // With an unknown report the counts of the case are not looked at.
            if (!c.known) {
                EXPECT_EQ(cameras.kind, Json::Kind::Null);
            } else {
                ASSERT_EQ(cameras.items.size(), 4u);
                for (size_t n = 0; n < 4; ++n) {
                    EXPECT_EQ(cameras.items[n].keys(), (std::vector<std::string>{"consumers", "inputActive"}));
                    // Compared as text because the reader keeps numbers as digits.
                    EXPECT_EQ(cameras.items[n].at("consumers").text, std::to_string(c.consumers[n]))
                        << "camera " << n + 1;
                    EXPECT_EQ(cameras.items[n].at("inputActive").boolean, c.inputs[n]) << "camera " << n + 1;
                }
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << ": " << r.out;
        }
        // The users of this case must be gone, or they would show up in the next one's counts.
        end_users();
    }
}

// Wrong command lines must exit with 2 and leave stdout empty, so a caller can't take them for an
// answer. The match is exact: case, order and a repeated flag all count.
TEST_F(UpdateGateTest, BadArgumentsPrintNothing) {
    const std::vector<std::vector<std::wstring>> cases = {
        {},
        {L"--check"},
        {kReserved},
        {L"--CHECK-UPDATE-ADMISSION"},
        {kCheck, L"--RESERVED"},
        {kReserved, kCheck},
        {kCheck, kReserved, kReserved},
    };
    for (const auto& args : cases) {
        const Run r = run(kExe, args);
        EXPECT_EQ(r.exit, 2u) << args.size();
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace qz::test
