// Read-back pump and texture intake across processes: a test producer
// publishes the test pattern into camera 1; receiver processes each run a
// pump and a delivery loop that reads the relay as the filter's delivery
// thread does, and report what they got through a small shared block.
#include "filter/readback/readback_pump.h"
#include "filter/relay/relay_frame_source.h"
#include "filter/test_producer/test_pattern.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testkit::ChildProcess;
using testkit::NamedSignal;

// What one receiver reports, live.
struct ReceiverReport {
    // The receiver process writes these while the test process reads them, hence atomics. resetGap
    // goes the other way: the test sets it and the receiver clears it.
    std::atomic<int64_t> newFrames;      // frames with the pattern and a new frame number
    std::atomic<int64_t> badFrames;      // relay frames that fail the pattern check
    std::atomic<int64_t> standby;        // deliveries without a relay frame
    std::atomic<uint32_t> lastNumber;    // frame number of the newest frame
    std::atomic<int32_t> lastLive;       // the last delivery had a relay frame
    std::atomic<int32_t> owner;          // the pump holds the consumer lease
    std::atomic<int64_t> lastFrameTick;  // GetTickCount64 of the newest new frame
    std::atomic<int64_t> maxGapMs;       // longest time between new frames since the last reset
    std::atomic<int32_t> resetGap;       // set by the test: start measuring maxGapMs anew
};

// Both processes build the name from the same scope and id, so they meet in one block.
std::wstring report_name(const std::wstring& scope, const std::wstring& id) {
    return L"Local\\QZTest." + scope + L".Receiver." + id;
}

// Keeps the mapping handle and its view together. The test holds its own pair, so a receiver's
// last values stay readable after that process is killed.
struct ReportMapping {
    qz::UniqueHandle mapping;
    qz::MappedView view;
    ReceiverReport* get() const { return view.as<ReceiverReport>(); }
    static ReportMapping create(const std::wstring& name) {
        ReportMapping m;
        // Serves both sides: the first caller creates the block, and a later one with the same
        // name gets the existing block. Fresh pages are zero, so the counters start at 0 without a
        // constructor running.
        m.mapping.reset(
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ReceiverReport), name.c_str()));
        if (m.mapping) m.view.reset(MapViewOfFile(m.mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ReceiverReport)));
        return m;
    }
};

// Any name other than nv12 and yuy2 falls through to RGB32 without an error.
qz::SubtypeCode subtype_of(const std::wstring& f) {
    return f == L"nv12" ? qz::SubtypeCode::NV12 : f == L"yuy2" ? qz::SubtypeCode::YUY2 : qz::SubtypeCode::RGB32;
}

}  // namespace

// args: scope, id, format (nv12|yuy2), width, height, fps
QZ_TEST_HELPER(receiver) {
    const std::wstring scope = args.at(0), id = args.at(1);
    const qz::SubtypeCode subtype = subtype_of(args.at(2));
    const uint32_t width = std::stoul(args.at(3)), height = std::stoul(args.at(4)), fps = std::stoul(args.at(5));
    ReportMapping report = ReportMapping::create(report_name(scope, id));
    if (!report.get()) return 1;
    ReceiverReport& r = *report.get();

    // The last field is the frame interval in 100 ns units, cut to a whole number: 30 fps gives
    // 333333. The pump's callback captures this object by reference, so it has to outlive the pump
    // thread.
    qz::readback::ConnectedFormat connected{subtype, width, height, 10000000 / fps};
    qz::readback::ReadbackPump pump(
        0, L"QZ RIVU",
        [](const std::wstring& line) {
            fwprintf(stderr, L"%ls\n", line.c_str());
            // Flushed per line so that the log up to a kill is not lost in a buffer.
            fflush(stderr);
        },
        [&] { return connected; });
    // Manual-reset and set from the start, so the pump is never held back here; exit starts unset
    // and is set once, after the delivery loop.
    qz::UniqueHandle run(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    qz::UniqueHandle exit(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    qz::UniqueHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atomic<bool> running{true}, admitted{true};
    std::thread pumpThread([&] { pump.run({run.get(), exit.get(), wake.get(), &running, &admitted}); });

    NamedSignal stop(scope, L"stop." + id);
    // Says that the report block exists and the pump thread was started, not that a frame has
    // arrived.
    NamedSignal(scope, L"ready." + id).set();
    const uint64_t bytes = qz::frame_bytes(subtype, width, height);
    std::vector<uint8_t> frame(bytes);
    qz::RelayFrameSource source;
    bool haveNumber = false;
    uint32_t last = 0;
    // The wait for the stop signal also paces the loop: at 30 fps it times out after 33 ms and one
    // delivery follows.
    while (!stop.wait(1000 / fps)) {
        r.owner.store(pump.owner() ? 1 : 0);
        // Built anew each round because the pump's close state can change between two reads.
        const qz::RelayReadContext ctx{true,   pump.close_state().closed(),  pump.close_state().close_ns(), 0, width,
                                       height, [] { return std::wstring(); }};
        int64_t ts = 0;
        bool stale = false;
        const bool got = qz::read_relay_frame(source, ctx, subtype, frame.data(), bytes, &ts, &stale);
        r.lastLive.store(got ? 1 : 0);
        const int64_t now = static_cast<int64_t>(GetTickCount64());
        // Taken before the standby check, so a reset also works while no frame arrives. exchange
        // clears the request in the same step, and the gap then counts from now instead of from an
        // older frame.
        if (r.resetGap.exchange(0)) {
            r.maxGapMs.store(0);
            r.lastFrameTick.store(now);
        }
        // lastFrameTick is left alone here and for bad frames, so the next new frame measures the
        // whole outage.
        if (!got) {
            r.standby.fetch_add(1);
            continue;
        }
        const auto n =
            qz::testpattern::check_test_frame(qz::channel_format_of(subtype), width, height, frame.data(), bytes);
        if (!n) {
            r.badFrames.fetch_add(1);
            continue;
        }
        // The loop is not in step with the producer and can read one relay frame twice. Comparing
        // for a change, not for a larger number, still counts frames if the numbering starts again
        // lower.
        if (haveNumber && *n == last) continue;
        if (haveNumber && r.lastFrameTick.load() != 0)
            r.maxGapMs.store(std::max(r.maxGapMs.load(), now - r.lastFrameTick.load()));
        haveNumber = true;
        last = *n;
        r.lastNumber.store(*n);
        r.lastFrameTick.store(now);
        // Raised last, so a test that sees the count also finds lastNumber and lastFrameTick
        // filled in.
        r.newFrames.fetch_add(1);
    }
    source.close();
    // The pump thread uses this function's locals by reference, so it is told to exit and joined
    // before they go.
    SetEvent(exit.get());
    pumpThread.join();
    return 0;
}

namespace {

struct Receiver {
    std::wstring id;
    ChildProcess process;
    ReportMapping report;
    // Reaches through to the shared block, so a->newFrames is the live counter, while a.process is
    // the member of this struct.
    ReceiverReport* operator->() const { return report.get(); }
};

class ReadbackPumpTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    std::wstring scope = testkit::signal_scope();
    std::wstring format() const { return GetParam(); }

    ChildProcess start_producer(const std::wstring& stopEvent) {
        return ChildProcess::spawn(L"qz_test_producer.exe", {L"--camera", L"1", L"--format", format(), L"--size",
                                                             L"1280x720", L"--fps", L"30", L"--stop-event", stopEvent});
    }

    Receiver start_receiver(const std::wstring& id, const std::wstring& w, const std::wstring& h) {
        Receiver r;
        r.id = id;
        // Created before the process is spawned, so the block is there whatever the child does. A
        // missing ready signal fails the test but still returns the receiver.
        r.report = ReportMapping::create(report_name(scope, id));
        r.process = ChildProcess::spawn_helper("receiver", {scope, id, format(), w, h, L"30"});
        EXPECT_TRUE(NamedSignal(scope, L"ready." + id).wait(30000)) << "receiver " << id.size();
        return r;
    }
};

TEST_P(ReadbackPumpTest, TwoApplicationsReceiveThePatternAndSurviveTheOwnersEnd) {
    const std::wstring stopName = L"Local\\QZTest." + scope + L".ProducerStop";
    ChildProcess producer = start_producer(stopName);
    ASSERT_TRUE(producer.valid());
    Receiver a = start_receiver(L"a", L"1280", L"720");
    Receiver b = start_receiver(L"b", L"1280", L"720");
    Receiver other = start_receiver(L"c", L"640", L"360");  // another size: standby only

    // More than 15 frames is about half a second of delivery at 30 fps; the rest of the 20 s is
    // for start-up.
    ASSERT_TRUE(testkit::wait_until([&] { return a->newFrames.load() > 15 && b->newFrames.load() > 15; }, 20000))
        << "a " << a->newFrames.load() << "/" << a->badFrames.load() << "/" << a->standby.load() << " b "
        << b->newFrames.load() << "/" << b->badFrames.load() << "/" << b->standby.load();
    const uint32_t aFirst = a->lastNumber.load(), bFirst = b->lastNumber.load();
    Sleep(1000);
    // One second at 30 fps advances the number by about 30, so more than 10 leaves room for a
    // loaded machine.
    EXPECT_GT(a->lastNumber.load(), aFirst + 10);
    EXPECT_GT(b->lastNumber.load(), bFirst + 10);
    EXPECT_EQ(a->badFrames.load() + b->badFrames.load(), 0);
    EXPECT_EQ(other->newFrames.load(), 0);
    EXPECT_GT(other->standby.load(), 10);
    // Exactly one of the three reads back.
    EXPECT_EQ(a->owner.load() + b->owner.load() + other->owner.load(), 1);

    // The reading process is killed: the other keeps receiving.
    Receiver& owner = a->owner.load() ? a : b;
    Receiver& survivor = a->owner.load() ? b : a;
    // With the lease at c, neither a nor b is the reader, and killing one of them would not cause
    // a takeover.
    if (other->owner.load()) GTEST_SKIP() << "the standby receiver won the lease";
    // Drops the gaps of the start-up. The sleep after it gives the survivor about three 33 ms
    // rounds to take the request before the kill.
    survivor->resetGap.store(1);
    Sleep(100);
    const int64_t before = survivor->newFrames.load();
    owner.process.kill();
    // 30 further frames are about a second of delivery, which shows a lasting recovery and not one
    // leftover relay frame.
    ASSERT_TRUE(testkit::wait_until([&] { return survivor->newFrames.load() > before + 30; }, 10000));
    const int64_t gap = survivor->maxGapMs.load();
    printf("[ figure ] %ls takeover: longest gap between new frames %lld ms (30 fps producer)\n", format().c_str(),
           static_cast<long long>(gap));
    // Loose: the lease is retried every 100 ms, but the new owner first
    // creates its device (hundreds of ms on a software adapter, more under load).
    EXPECT_LT(gap, 3000);
    // Either remaining process may win the lease, so the sum is checked. The killed one is left
    // out: its block still holds the 1 it last wrote.
    EXPECT_EQ(survivor->owner.load() + other->owner.load(), 1);
    EXPECT_EQ(survivor->badFrames.load(), 0);

    // A clean close: back to standby.
    qz::UniqueHandle stopEvent(OpenEventW(EVENT_MODIFY_STATE, FALSE, stopName.c_str()));
    ASSERT_NE(stopEvent.get(), nullptr);
    // Taken before the event is set, so the printed time includes the producer's own shutdown.
    const ULONGLONG closedAt = GetTickCount64();
    SetEvent(stopEvent.get());
    stopEvent.reset();
    ASSERT_TRUE(producer.wait(10000));
    ASSERT_TRUE(testkit::wait_until([&] { return survivor->lastLive.load() == 0; }, 5000));
    printf("[ figure ] %ls close: standby after %llu ms\n", format().c_str(), GetTickCount64() - closedAt);
    Sleep(1200);  // stale frames must not come back
    EXPECT_EQ(survivor->lastLive.load(), 0);

    for (Receiver* r : {&survivor, &other}) NamedSignal(scope, L"stop." + r->id).set();
    EXPECT_TRUE(survivor.process.wait(10000));
    EXPECT_TRUE(other.process.wait(10000));
}

// A killed producer runs no shutdown code, so the receiver has to fall back to standby without a
// clean close. Nothing sets the stop event named here.
TEST_P(ReadbackPumpTest, KilledProducerDoesNotLeaveItsLastFrameForever) {
    ChildProcess producer = start_producer(L"Local\\QZTest." + scope + L".Unused");
    ASSERT_TRUE(producer.valid());
    Receiver a = start_receiver(L"k", L"1280", L"720");
    // Frames must be flowing first; otherwise lastLive could be 0 from the start and the check
    // after the kill would prove nothing.
    ASSERT_TRUE(testkit::wait_until([&] { return a->newFrames.load() > 10; }, 20000)) << a->newFrames.load();
    const ULONGLONG killedAt = GetTickCount64();
    producer.kill();
    ASSERT_TRUE(testkit::wait_until([&] { return a->lastLive.load() == 0; }, 5000))
        << "still delivering the killed producer's frame";
    printf("[ figure ] %ls producer killed: standby after %llu ms\n", format().c_str(), GetTickCount64() - killedAt);
    Sleep(1200);
    EXPECT_EQ(a->lastLive.load(), 0);
    NamedSignal(scope, L"stop.k").set();
    EXPECT_TRUE(a.process.wait(10000));
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadbackPumpTest, ::testing::Values(L"nv12", L"yuy2"), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, hence narrow literals. The
    // parameter is a pointer, and the std::wstring makes this compare the text, not the address.
    return std::string(info.param == std::wstring(L"nv12") ? "NV12" : "YUY2");
});

}  // namespace
