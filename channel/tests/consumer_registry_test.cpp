// Consumer registry across processes (Wine): registration, liveness of
// entries of ended processes, the 64-slot limit and the 25 ms lock.
#include "channel/consumer_registry.h"
#include "channel/liveness.h"
#include "channel/object_names.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace qz {
namespace {

using testkit::ChildProcess;
using testkit::NamedSignal;
using Status = ConsumerRegistrationStatus;

uint32_t arg_u32(const std::wstring& s) { return static_cast<uint32_t>(std::wcstoul(s.c_str(), nullptr, 10)); }

// Every used entry of the block, dead or alive.
std::vector<ConsumerRecord> raw_entries(uint32_t index) {
    ConsumerRegistryView view = open_consumer_registry(index, false);
    if (!view.mapped()) return {};
    return read_consumer_entries(view.data(), kConsumerRegistryBytes);
}

std::set<uint32_t> pids_of(const std::vector<ConsumerRecord>& records) {
    std::set<uint32_t> pids;
    for (const auto& r : records) pids.insert(r.pid);
    return pids;
}

double elapsed_ms(LARGE_INTEGER start) {
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
}

// args: scope, camera index, graph count, app limit. Registers the graphs,
// sets "ready" and holds them until "go"; exits with the last status.
QZ_TEST_HELPER(register_graphs) {
    const uint32_t index = arg_u32(args.at(1)), count = arg_u32(args.at(2)), limit = arg_u32(args.at(3));
    std::vector<ConsumerRegistration> regs;
    Status last = Status::None;
    for (uint32_t g = 0; g < count; ++g) {
        regs.push_back(ConsumerRegistration::register_graph(index, 500 + g, L"helper.exe", limit));
        last = regs.back().status();
    }
    NamedSignal(args.at(0), L"ready").set();
    NamedSignal(args.at(0), L"go").wait(60000);
    return static_cast<int>(last);
}

// args: scope, camera index. Holds the registry lock until "go".
QZ_TEST_HELPER(hold_registry_lock) {
    MutexHolder lock = acquire_named_mutex(consumer_registry_lock_name(arg_u32(args.at(1))), 1000);
    if (!lock.owned()) return 1;
    NamedSignal(args.at(0), L"ready").set();
    NamedSignal(args.at(0), L"go").wait(60000);
    return 0;
}

TEST(ConsumerRegistry, TwoProcessesRegisterAndAKilledProcessStopsCounting) {
    const uint32_t index = 0;
    const std::wstring scope = testkit::signal_scope();
    NamedSignal ready(scope, L"ready"), go(scope, L"go");

    ConsumerRegistration mine = ConsumerRegistration::register_graph(index, 1000, L"parent.exe");
    ASSERT_TRUE(mine.registered());
    EXPECT_EQ(mine.slot(), 0u);

    ChildProcess helper = ChildProcess::spawn_helper("register_graphs", {scope, L"0", L"2", L"64"});
    ASSERT_TRUE(ready.wait(30000));
    ready.reset();

    auto live = list_live_consumers(index);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(live[0], (ConsumerRecord{0, GetCurrentProcessId(), 1000, u"parent.exe"}));
    EXPECT_EQ(live[1].pid, helper.pid());
    EXPECT_EQ(live[2].appName, u"helper.exe");
    EXPECT_EQ(pids_of(live), (std::set<uint32_t>{GetCurrentProcessId(), helper.pid()}));

    // A third application is refused at a limit of two; one already
    // registered may add graphs.
    {
        const std::wstring scope3 = scope + L".third";
        NamedSignal ready3(scope3, L"ready"), go3(scope3, L"go");
        ChildProcess third = ChildProcess::spawn_helper("register_graphs", {scope3, L"0", L"1", L"2"});
        ASSERT_TRUE(ready3.wait(30000));
        go3.set();
        ASSERT_TRUE(third.wait(30000));
        EXPECT_EQ(third.exit_code(), static_cast<DWORD>(Status::AppLimit));
        ConsumerRegistration again = ConsumerRegistration::register_graph(index, 2000, L"parent.exe", 2);
        EXPECT_TRUE(again.registered());
    }

    helper.kill();
    live = list_live_consumers(index);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].pid, GetCurrentProcessId());
    // The killed helper's entries stay in their slots until the next writer.
    EXPECT_EQ(pids_of(raw_entries(index)).count(helper.pid()), 1u);

    ConsumerRegistration next = ConsumerRegistration::register_graph(index, 3000, L"parent.exe", 2);
    ASSERT_TRUE(next.registered());
    EXPECT_EQ(next.slot(), 1u);  // swept slot reused
    EXPECT_EQ(pids_of(raw_entries(index)), std::set<uint32_t>{GetCurrentProcessId()});
    EXPECT_EQ(list_live_consumers(index).size(), 2u);

    // Unregistering writes nothing but the entry stops counting.
    mine.unregister();
    EXPECT_EQ(raw_entries(index).size(), 2u);
    EXPECT_EQ(list_live_consumers(index).size(), 1u);
}

TEST(ConsumerRegistry, SixtyFourEntriesFillTheTableAndTheNextIsRefused) {
    const uint32_t index = 1;
    std::vector<ConsumerRegistration> regs;
    for (uint64_t g = 1; g <= 64; ++g) {
        regs.push_back(ConsumerRegistration::register_graph(index, g * 100, L"filler.exe"));
        ASSERT_TRUE(regs.back().registered()) << g;
    }
    ConsumerRegistration extra = ConsumerRegistration::register_graph(index, 99999, L"extra.exe");
    EXPECT_EQ(extra.status(), Status::RegistryFull);
    EXPECT_FALSE(object_exists(consumer_graph_name(index, GetCurrentProcessId(), 99999), ObjectKind::Event));
    EXPECT_EQ(list_live_consumers(index).size(), 64u);

    // A freed slot (dead entry) is swept and reused; the mapping lives on
    // through the remaining registrations.
    regs[10].unregister();
    const std::wstring long_name(130, L'n');
    ConsumerRegistration later = ConsumerRegistration::register_graph(index, 99999, long_name);
    ASSERT_TRUE(later.registered());
    EXPECT_EQ(later.slot(), 10u);
    auto live = list_live_consumers(index);
    ASSERT_EQ(live.size(), 64u);
    EXPECT_EQ(live[10].appName, std::u16string(127, u'n'));

    // Same graph id again: the name exists, the next id is taken.
    ConsumerRegistration twin = ConsumerRegistration::register_graph(index, 99999, L"twin.exe");
    EXPECT_EQ(twin.status(), Status::RegistryFull);
    EXPECT_EQ(twin.graph_id(), 100000u);

    regs.clear();
    later.unregister();
    // The last holder closed the mapping: the table is gone.
    EXPECT_FALSE(object_exists(consumer_registry_name(index), ObjectKind::Mapping));
}

TEST(ConsumerRegistry, LockHeldByAnotherProcessGivesUpAfter25ms) {
    const uint32_t index = 2;
    const std::wstring scope = testkit::signal_scope();
    NamedSignal ready(scope, L"ready"), go(scope, L"go");
    ConsumerRegistration before = ConsumerRegistration::register_graph(index, 77, L"before.exe");
    ASSERT_TRUE(before.registered());

    ChildProcess holder = ChildProcess::spawn_helper("hold_registry_lock", {scope, L"2"});
    ASSERT_TRUE(ready.wait(30000));

    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    ConsumerRegistration refused = ConsumerRegistration::register_graph(index, 88, L"refused.exe");
    const double writer_ms = elapsed_ms(start);
    EXPECT_EQ(refused.status(), Status::LockBusy);
    EXPECT_FALSE(object_exists(consumer_graph_name(index, GetCurrentProcessId(), 88), ObjectKind::Event));

    QueryPerformanceCounter(&start);
    EXPECT_TRUE(list_live_consumers(index).empty());
    const double reader_ms = elapsed_ms(start);
    std::printf("[ info ] lock busy: writer %.1f ms, reader %.1f ms\n", writer_ms, reader_ms);
    for (double ms : {writer_ms, reader_ms}) {
        EXPECT_GE(ms, 20.0);
        EXPECT_LT(ms, 5000.0);
    }

    // The holder dies: its abandoned lock counts as taken.
    holder.kill();
    ConsumerRegistration after = ConsumerRegistration::register_graph(index, 99, L"after.exe");
    EXPECT_TRUE(after.registered());
    EXPECT_EQ(list_live_consumers(index).size(), 2u);
}

TEST(ConsumerRegistry, ForeignBlockIsResetByAWriterAndEmptyForAReader) {
    const uint32_t index = 3;
    UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kConsumerRegistryBytes,
                                            consumer_registry_name(index).c_str()));
    ASSERT_TRUE(mapping);
    MappedView view(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, kConsumerRegistryBytes));
    ASSERT_TRUE(view);
    auto* block = view.as<ConsumerRegistryBlock>();
    ConsumerRegistration live = ConsumerRegistration::register_graph(index, 5, L"live.exe");
    ASSERT_TRUE(live.registered());
    block->version = 2;  // a block of another version, with a live-looking entry
    EXPECT_TRUE(list_live_consumers(index).empty());

    ConsumerRegistration fresh = ConsumerRegistration::register_graph(index, 6, L"fresh.exe");
    ASSERT_TRUE(fresh.registered());
    EXPECT_EQ(block->version, 1u);
    EXPECT_EQ(fresh.slot(), 0u);
    auto listed = list_live_consumers(index);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].appName, u"fresh.exe");

    // A graph id of 0 is never listed, even with its pid set.
    block->entries[5] = make_consumer_entry(GetCurrentProcessId(), 0, u"zero.exe");
    EXPECT_EQ(list_live_consumers(index).size(), 1u);
}

}  // namespace
}  // namespace qz
