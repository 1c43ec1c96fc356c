/*
 * Plays camera users in child processes, so that the probes meet real named objects held by
 * someone else. start passes scope, tag and kind, then the extras, to the camera_user helper,
 * which creates or takes its object, signals that it is ready and holds on until quit. end_users
 * sets that shared signal and waits for the children; run starts the program under test and
 * collects its exit code, output and duration.
 */
#include "probes/tests/camera_users.h"

#include "channel/channel_header.h"
#include "channel/gates.h"
#include "channel/liveness.h"
#include "channel/machine_presence.h"
#include "channel/object_names.h"
#include "testkit/helper_registry.h"

namespace qz::test {

using testkit::ChildProcess;
using testkit::NamedSignal;

namespace {

// at and stoul throw on a missing or non-numeric argument, so a wrong call from a test does not
// pass as index 0.
uint32_t number(const std::vector<std::wstring>& args, size_t k) { return uint32_t(std::stoul(args.at(k))); }

// The helper's part, run in place until "quit".
int hold_until_quit(const std::vector<std::wstring>& args) {
    NamedSignal(args.at(0), args.at(1) + L".ready").set();
    // The limit of 120 s ends a helper whose test never sets quit.
    NamedSignal(args.at(0), L"quit").wait(120000);
    return 0;
}

// Manual-reset and created signalled, so waits on it don't use the signal up.
UniqueHandle create_event(const std::wstring& name) {
    return UniqueHandle(CreateEventW(nullptr, TRUE, TRUE, name.c_str()));
}

}  // namespace

QZ_TEST_HELPER(camera_user) {
    const auto kind = UserKind(number(args, 2));
    switch (kind) {
        case UserKind::Presence: {
            MachinePresence p;
            // The extras here are role and index, so the index sits at 4 and not at 3 as in the
            // camera cases below.
            if (p.register_presence(PresenceRole(number(args, 3)), number(args, 4), 64) != PresenceResult::Registered)
                return 20;
            // Called inside the scope of p, so the registration object lives until quit; the cases
            // below keep their handles the same way.
            return hold_until_quit(args);
        }
        case UserKind::AdmissionGate: {
            AdmissionGateHolder gate = acquire_admission_gate(5000);
            return gate.owned() ? hold_until_quit(args) : 20;
        }
        case UserKind::ManagementGate: {
            MutexHolder gate = acquire_management_gate(number(args, 3), 5000);
            return gate.owned() ? hold_until_quit(args) : 20;
        }
        case UserKind::ProducerLease: {
            MutexHolder lease = acquire_named_mutex(producer_lease_name(number(args, 3)), 5000);
            return lease.owned() ? hold_until_quit(args) : 20;
        }
        case UserKind::ActiveProducer: {
            UniqueHandle e = create_event(active_producer_name(number(args, 3)));
            return e ? hold_until_quit(args) : 20;
        }
        case UserKind::ActiveGraphs: {
            UniqueHandle e = create_event(active_graphs_name(number(args, 3)));
            return e ? hold_until_quit(args) : 20;
        }
        case UserKind::ConsumerLease: {
            UniqueHandle e = create_event(consumer_lease_name(number(args, 3)));
            return e ? hold_until_quit(args) : 20;
        }
        case UserKind::LiveHeader: {
            const uint32_t index = number(args, 3);
            const uint32_t rgb32 = uint32_t(ChannelFormat::RGB32);
            // The mapping is backed by the paging file and lives only while a handle or view is
            // open, so both stay in scope until quit.
            UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                    kChannelHeaderSize, channel_header_name(rgb32, index).c_str()));
            MappedView view(mapping ? MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, kChannelHeaderSize)
                                    : nullptr);
            if (!view) return 20;
            LARGE_INTEGER now{};
            QueryPerformanceCounter(&now);
            ChannelHeader h{};
            h.magic = kChannelMagic;
            h.version = kChannelVersion;
            h.size = kChannelHeaderSize;
            h.formatKind = rgb32;
            h.instanceIndex = index;
            h.producerKind = uint32_t(ProducerKind::FileInput);
            h.activeTransport = rgb32;
            h.producerPid = GetCurrentProcessId();
            // Epoch and heartbeat get the time of this start and are not renewed while the helper
            // holds on.
            h.epochQpc = now.QuadPart;
            h.heartbeatQpc = now.QuadPart;
            h.width = 640;
            h.height = 480;
            h.fpsNumerator = 30;
            h.fpsDenominator = 1;
            h.state = int32_t(ChannelState::Live);
            *view.as<ChannelHeader>() = h;
            return hold_until_quit(args);
        }
        case UserKind::OtherLifeMarkers: {
            const uint32_t index = number(args, 3);
            const uint32_t self = GetCurrentProcessId();
            const std::wstring role = presence_marker_name(PresenceRole::Consumer, index, self);
            UniqueHandle process = create_presence_event(presence_process_marker_name(self));
            UniqueHandle present = create_presence_event(role + L".Present");
            UniqueHandle birth = create_presence_event(role + L".Birth.1");
            // All three events must exist, else the helper exits with 20 without signalling that
            // it is ready.
            return process && present && birth ? hold_until_quit(args) : 20;
        }
        case UserKind::Sleeper: Sleep(number(args, 3)); return 0;
    }
    return 30;
}

void CameraUsersTest::end_users() {
    // Quit is reset only after the waits, so that helpers have time to see it and users started
    // later don't find it still set.
    quit.set();
    for (auto& u : users) u.wait(5000);
    users.clear();
    quit.reset();
}

uint32_t CameraUsersTest::start(UserKind kind, std::vector<std::wstring> extra) {
    // Static, so tags stay distinct across the fixtures of one test process: u1, u2 and so on.
    static int serial = 0;
    const std::wstring tag = L"u" + std::to_wstring(++serial);
    // Made before the child is spawned, so the test's side of the signal is in place when the
    // helper sets it.
    NamedSignal ready(scope, tag + L".ready");
    std::vector<std::wstring> args = {scope, tag, std::to_wstring(uint32_t(kind))};
    args.insert(args.end(), extra.begin(), extra.end());
    users.push_back(ChildProcess::spawn_helper("camera_user", args));
    if (kind != UserKind::Sleeper) {
        EXPECT_TRUE(ready.wait(15000)) << "camera user " << int(kind) << " exit " << users.back().exit_code();
    }
    return users.back().pid();
}

CameraUsersTest::Run CameraUsersTest::run(const wchar_t* exe, const std::vector<std::wstring>& args, DWORD timeout_ms) {
    Run r;
    const ULONGLONG start = GetTickCount64();
    ChildProcess p = ChildProcess::spawn(exe, args, true);
    EXPECT_TRUE(p.wait(timeout_ms)) << "still running";
    r.ms = GetTickCount64() - start;
    r.exit = p.exit_code();
    r.out = p.read_stdout();
    return r;
}

}  // namespace qz::test
