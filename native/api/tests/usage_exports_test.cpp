// qz_usage and qz_apps through the DLL with helper processes: the busy rule
// of the producer lease, and the receiving applications grouped, ordered by
// pid and cut to the caller's array.
#include "channel/consumer_registry.h"
#include "channel/gates.h"
#include "channel/object_names.h"
#include "native/include/qzvcam_native.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testkit::ChildProcess;
using testkit::NamedSignal;

// Checks qz_usage and qz_apps against leases and registrations held by other processes. start
// launches a helper and waits for its ready signal, so the export is queried only after the helper
// has done its part. Signal names carry a scope made by the test and an id for each helper.
// register_graphs keeps its state until "go" is set or its wait ends, hold_lease until it is
// killed.
constexpr uint32_t kCamera = 3;

uint32_t arg_u32(const std::wstring& s) { return static_cast<uint32_t>(std::wcstoul(s.c_str(), nullptr, 10)); }

// A helper that has done its part, set "<id>.ready" and waits for "go".
struct Helper {
    ChildProcess process;
};

// Puts scope and id in front of args, so a helper finds its own arguments from index 2 on. If the
// ready signal does not come, the test is marked as failed but goes on, because EXPECT does not
// stop it.
Helper start(const char* name, const std::wstring& scope, const std::wstring& id, std::vector<std::wstring> args) {
    args.insert(args.begin(), {scope, id});
    Helper h{ChildProcess::spawn_helper(name, args)};
    EXPECT_TRUE(NamedSignal(scope, id + L".ready").wait(30000)) << name;
    return h;
}

}  // namespace

// args: scope, id, camera, graphs, graphs to unregister again.
QZ_TEST_HELPER(register_graphs) {
    // Stays in scope until the helper returns, which keeps the registrations alive while the test
    // queries them.
    std::vector<qz::ConsumerRegistration> graphs;
    for (uint32_t g = 0; g < arg_u32(args.at(3)); ++g)
        graphs.push_back(qz::ConsumerRegistration::register_graph(arg_u32(args.at(2)), 700 + g, L"receiver.exe"));
    // Done before ready is set, so the test cannot catch these graphs still registered. The second
    // count must not exceed the first.
    for (uint32_t g = 0; g < arg_u32(args.at(4)); ++g) graphs[g].unregister();
    NamedSignal(args.at(0), args.at(1) + L".ready").set();
    NamedSignal(args.at(0), L"go").wait(60000);
    return 0;
}

// args: scope, id, camera. Holds the producer lease until killed.
QZ_TEST_HELPER(hold_lease) {
    qz::MutexHolder lease = qz::acquire_named_mutex(qz::producer_lease_name(arg_u32(args.at(2))), 0);
    // Leaving without the ready signal makes start report the failure.
    if (!lease.owned()) return 1;
    NamedSignal(args.at(0), args.at(1) + L".ready").set();
    // A Windows mutex belongs to the thread that took it, so this thread has to stay alive for the
    // lease to count as held.
    Sleep(INFINITE);
    return 0;
}

TEST(UsageExports, BusyFollowsTheProducerLease) {
    const std::wstring scope = testkit::signal_scope();
    struct Case {
        const char* what;
        // Returns an owner of the prepared state. shared_ptr<void> lets a helper, a handle or
        // nothing share one type and still runs the right destructor.
        std::function<std::shared_ptr<void>()> arrange;
        InstanceUsage expected;
    } cases[] = {
        {"nothing", [] { return nullptr; }, {0, 0, 0}},
        {"a file input holds the lease",
         [&]() -> std::shared_ptr<void> {
             return std::make_shared<Helper>(start("hold_lease", scope, L"lease", {std::to_wstring(kCamera)}));
         },
         {0, 0, 1}},
        {"the lease's holder was killed (abandoned)",
         [&]() -> std::shared_ptr<void> {
             Helper h = start("hold_lease", scope, L"killed", {std::to_wstring(kCamera)});
             // Keep the mutex in existence after its holder is gone.
             auto kept = std::make_shared<qz::UniqueHandle>(
                 OpenMutexW(SYNCHRONIZE, FALSE, qz::producer_lease_name(kCamera).c_str()));
             // The kept handle preserves the mutex, but its owner is gone. An abandoned lease must
             // read as free, hence busy 0.
             h.process.kill();
             return kept;
         },
         {0, 0, 0}},
        {"the lease name is an event",
         [] {
             // The name exists but cannot be opened as a mutex. The expected answer is busy
             // without a producer: a lease that cannot be judged counts as in use.
             return std::make_shared<qz::UniqueHandle>(
                 CreateEventW(nullptr, TRUE, TRUE, qz::producer_lease_name(kCamera).c_str()));
         },
         {0, 0, 1}},
        {"only \"ConsumerLease\" (a receiver starting up)",
         [] {
             return std::make_shared<qz::UniqueHandle>(
                 CreateEventW(nullptr, TRUE, TRUE, qz::consumer_lease_name(kCamera).c_str()));
         },
         {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must live until qz_usage has answered. It is released at the end of each pass, before
        // the next row sets up the same names.
        const std::shared_ptr<void> arranged = c.arrange();
        // The nines show up any field the call leaves unwritten.
        InstanceUsage u{9, 9, 9};
        ASSERT_EQ(qz_usage(kCamera, &u), 1);
        EXPECT_EQ(u.producer, c.expected.producer);
        EXPECT_EQ(u.consumer, c.expected.consumer);
        EXPECT_EQ(u.busy, c.expected.busy);
    }
}

TEST(UsageExports, AppsGroupedByProcessLowestPidsFirst) {
    const std::wstring scope = testkit::signal_scope();
    NamedSignal go(scope, L"go");
    const std::wstring camera = std::to_wstring(kCamera);
    std::vector<Helper> helpers;
    helpers.push_back(start("register_graphs", scope, L"a", {camera, L"1", L"0"}));
    helpers.push_back(start("register_graphs", scope, L"b", {camera, L"2", L"0"}));  // two graphs
    helpers.push_back(start("register_graphs", scope, L"c", {camera, L"1", L"0"}));
    helpers.push_back(start("register_graphs", scope, L"d", {camera, L"1", L"1"}));  // unregistered again
    std::vector<DWORD> pids;
    // Takes a, b and c only, since d has unregistered its one graph. The pid of b is saved before
    // the sort, while index 1 still means b.
    for (size_t k = 0; k < 3; ++k) pids.push_back(helpers[k].process.pid());
    const DWORD two_graphs = pids[1];
    // Start order says nothing about pid order, so the expected pids are sorted as the answer must
    // be.
    std::sort(pids.begin(), pids.end());

    AppEntry apps[4];
    std::memset(apps, 0xA5, sizeof apps);
    ASSERT_EQ(qz_apps(kCamera, apps, 4), 3u) << "the unregistered graph is not listed";
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(apps[k].pid, pids[k]);
        EXPECT_EQ(apps[k].connections, apps[k].pid == two_graphs ? 2u : 1u);
        EXPECT_STREQ(apps[k].name, L"receiver.exe");
        for (size_t u = wcslen(apps[k].name); u < QZ_APP_NAME_CHARS; ++u) ASSERT_EQ(apps[k].name[u], L'\0');
    }
    EXPECT_EQ(apps[3].pid, 0xA5A5A5A5u) << "nothing written beyond the answer";

    std::memset(apps, 0xA5, sizeof apps);
    // Room for two of the three: the lowest two pids are returned and the third entry keeps its
    // fill pattern.
    ASSERT_EQ(qz_apps(kCamera, apps, 2), 2u);
    EXPECT_EQ(apps[0].pid, pids[0]);
    EXPECT_EQ(apps[1].pid, pids[1]);
    EXPECT_EQ(apps[2].pid, 0xA5A5A5A5u);

    go.set();
    // Waiting for the helpers to exit comes before the last query, which must then find no
    // application left.
    for (Helper& h : helpers) h.process.wait(30000);
    EXPECT_EQ(qz_apps(kCamera, apps, 4), 0u);
}
