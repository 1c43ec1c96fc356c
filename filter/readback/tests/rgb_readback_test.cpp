// An RGB32 producer through the read-back pump, across processes: the test
// producer publishes its BGRA pattern into camera 1; receiver processes run
// a pump and a delivery loop each and check what they get. RGB32 and
// ARGB32 receivers get the producer's frames bottom-up, NV12 receivers the
// pass's conversion of them (equal to the reference conversion of the same
// frame), receivers at another size nothing.
#include "filter/readback/readback_pump.h"
#include "filter/media/media_types.h"
#include "filter/relay/relay_frame_source.h"
#include "channel/object_names.h"
#include "filter/test_producer/test_pattern.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"
#include "testkit/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using testkit::ChildProcess;
using testkit::NamedSignal;

// Every receiver process shares one block of counters with the test process: the pump's log
// callback counts lines in it, the delivery loop counts frames, and the test polls both while they
// run, hence the atomics. A test starts the producer and the receivers under one scope, which goes
// into the names of the signals, the mappings and the producer's stop event. It waits until
// counters pass a threshold, checks them, and ends the processes by signal. Pass and demand lines
// are looked up in the report of the process that holds the consumer lease, so two of the tests
// settle the owner before starting the NV12 receiver.
struct ReceiverReport {
    std::atomic<int64_t> newFrames;    // frames that pass the check, with a new frame number
    std::atomic<int64_t> badFrames;    // relay frames that fail it
    std::atomic<int64_t> standby;      // deliveries without a relay frame
    std::atomic<int32_t> owner;        // the pump holds the consumer lease
    std::atomic<int32_t> passEnabled;  // "RGB_TO_NV12 ... enabled" lines
    std::atomic<int32_t> passLines;    // every "RGB_TO_NV12" line
    std::atomic<int32_t> demandLines;  // "RGB_OUTPUT_DEMAND" lines
    std::atomic<int32_t> lastNv12Demand;
};

// Keeps a report alive on one side. The view is declared after the mapping, so it is unmapped
// before the handle is closed.
struct ReportMapping {
    qz::UniqueHandle mapping;
    qz::MappedView view;
    ReceiverReport* operator->() const { return view.as<ReceiverReport>(); }
    // Called with the same scope and id by the test and by the helper. CreateFileMappingW opens an
    // existing object of that name, so the second caller gets the first one's page. Windows hands
    // out new pages zero-filled, which is why nothing sets the counters to zero. On failure the
    // view stays empty.
    static ReportMapping create(const std::wstring& scope, const std::wstring& id) {
        ReportMapping m;
        const std::wstring name = L"Local\\QZTest." + scope + L".RgbReceiver." + id;
        m.mapping.reset(
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ReceiverReport), name.c_str()));
        if (m.mapping) m.view.reset(MapViewOfFile(m.mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ReceiverReport)));
        return m;
    }
};

// Any name other than nv12 and argb32 selects RGB32.
qz::SubtypeCode subtype_of(const std::wstring& f) {
    return f == L"nv12" ? qz::SubtypeCode::NV12 : f == L"argb32" ? qz::SubtypeCode::ARGB32 : qz::SubtypeCode::RGB32;
}

// Must yield the encoding the producer was started with, since the frame checks calculate the
// expected pixels from it. Other alpha names mean premultiplied, other ranges full.
qz::testpattern::RgbPatternMode mode_of(const std::wstring& alpha, const std::wstring& range) {
    qz::testpattern::RgbPatternMode m;
    m.alpha = alpha == L"straight" ? qz::AlphaMode::Straight
              : alpha == L"opaque" ? qz::AlphaMode::Opaque
                                   : qz::AlphaMode::Premultiplied;
    m.limitedRange = range == L"limited";
    return m;
}

// rfind with position 0 can match only at the start, so the rest of the line isn't searched.
bool starts_with(const std::wstring& s, const wchar_t* p) { return s.rfind(p, 0) == 0; }

}  // namespace

// args: scope, id, format (rgb32|argb32|nv12), width, height, alpha, range
QZ_TEST_HELPER(rgb_receiver) {
    // The order of the arguments is the one start() passes to spawn_helper.
    const std::wstring scope = args.at(0), id = args.at(1);
    const qz::SubtypeCode subtype = subtype_of(args.at(2));
    const uint32_t width = std::stoul(args.at(3)), height = std::stoul(args.at(4));
    const qz::testpattern::RgbPatternMode mode = mode_of(args.at(5), args.at(6));
    // Mapped before the pump exists because the log callback writes to it. Returning here leaves
    // the ready signal unset, so the test's start() reports the failure.
    ReportMapping report = ReportMapping::create(scope, id);
    if (!report.view) return 1;
    ReceiverReport& r = *report.operator->();

    const qz::readback::ConnectedFormat connected{subtype, width, height, 333333};
    qz::readback::ReadbackPump pump(
        0, L"QZ RIVU",
        [&](const std::wstring& line) {
            // Counts every line of the pass, including a failed set-up; passEnabled takes only
            // those with the separate word "enabled". A test can thus tell "never tried"
            // (passLines 0) from "tried and failed".
            if (starts_with(line, L"RGB_TO_NV12 ")) {
                r.passLines.fetch_add(1);
                if (line.find(L" enabled ") != std::wstring::npos) r.passEnabled.fetch_add(1);
            }
            if (starts_with(line, L"RGB_OUTPUT_DEMAND ")) {
                // The count rises before the value is stored, so a reader that sees a new count
                // may still see the old value. Tests therefore wait for both.
                r.demandLines.fetch_add(1);
                r.lastNv12Demand.store(line.find(L"nv12=1") != std::wstring::npos ? 1 : 0);
            }
            fwprintf(stderr, L"%ls: %ls\n", id.c_str(), line.c_str());
            fflush(stderr);
        },
        [&] { return connected; });
    // Manual-reset and signalled from the start, so the pump may run at once. The exit event is
    // manual-reset too and stays set once signalled; the wake event is auto-reset and isn't
    // signalled here.
    qz::UniqueHandle run(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    qz::UniqueHandle exit(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    qz::UniqueHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // Both flags stay true for the life of the process; the exit event alone ends the pump. The
    // thread holds their addresses, so they must outlive the join.
    std::atomic<bool> running{true}, admitted{true};
    std::thread pumpThread([&] { pump.run({run.get(), exit.get(), wake.get(), &running, &admitted}); });

    // Opened before ready is announced: the test may signal stop as soon as its start() has
    // returned.
    NamedSignal stop(scope, L"stop." + id);
    NamedSignal(scope, L"ready." + id).set();
    const uint64_t bytes = qz::frame_bytes(subtype, width, height);
    std::vector<uint8_t> frame(bytes);
    qz::RelayFrameSource source;
    bool have = false;
    uint32_t last = 0;
    // The wait is also the pace of the loop: a delivery about every 15 ms against a producer at 30
    // fps (33 ms), so the same frame is normally met twice or more.
    while (!stop.wait(15)) {
        // Written again on each turn, so the test sees the lease change hands.
        r.owner.store(pump.owner() ? 1 : 0);
        const qz::RelayReadContext ctx{true,   pump.close_state().closed(),  pump.close_state().close_ns(), 0, width,
                                       height, [] { return std::wstring(); }};
        int64_t ts = 0;
        bool stale = false;
        if (!qz::read_relay_frame(source, ctx, subtype, frame.data(), bytes, &ts, &stale)) {
            r.standby.fetch_add(1);
            continue;
        }
        // Both checks give the frame number read from the pixels, or nothing if the frame doesn't
        // match the pattern in this encoding.
        const auto n = subtype == qz::SubtypeCode::NV12
                           ? qz::testpattern::check_rgb_nv12_frame(width, height, mode, frame.data(), bytes)
                           : qz::testpattern::check_rgb_relay_frame(width, height, mode, frame.data(), bytes);
        // Comes before the test for repeats, so a bad frame that stays in the relay counts once
        // per delivery, not once per frame.
        if (!n) {
            r.badFrames.fetch_add(1);
            continue;
        }
        // Without "have", a first frame numbered 0 would pass for a repeat of the initial value of
        // "last". Any change of number counts as new, also a step back.
        if (have && *n == last) continue;
        have = true;
        last = *n;
        r.newFrames.fetch_add(1);
    }
    source.close();
    // Signal, then join: the pump thread uses the events and flags above by address, and
    // destroying a thread that is still joinable would terminate the process.
    SetEvent(exit.get());
    pumpThread.join();
    return 0;
}

namespace {

// The arrow leads to the counters, not to the process. As the test holds its own view, they can be
// read even after the receiver has ended.
struct Receiver {
    std::wstring id;
    ReportMapping report;
    ChildProcess process;
    ReceiverReport* operator->() const { return report.operator->(); }
};

struct Mode {
    const wchar_t* alpha;
    const wchar_t* range;
};

class RgbReadback : public ::testing::TestWithParam<Mode> {
protected:
    std::wstring scope = testkit::signal_scope();

    // Camera 1 is index 0 in the receivers' pump and in relay_name. The stop event's name is built
    // again in stop_producer(), and the two must stay equal.
    ChildProcess start_producer(const std::wstring& size) {
        return ChildProcess::spawn(
            L"qz_test_producer.exe",
            {L"--camera", L"1", L"--format", L"rgb32", L"--size", size, L"--fps", L"30", L"--alpha", GetParam().alpha,
             L"--range", GetParam().range, L"--stop-event", L"Local\\QZTest." + scope + L".ProducerStop"});
    }
    // Creates the report before the process, then waits for the ready signal. A gtest ASSERT can't
    // be used in a function that returns a value, so a failed start is recorded and the test goes
    // on.
    Receiver start(const std::wstring& id, const std::wstring& format, const std::wstring& w, const std::wstring& h) {
        Receiver r;
        r.id = id;
        r.report = ReportMapping::create(scope, id);
        r.process =
            ChildProcess::spawn_helper("rgb_receiver", {scope, id, format, w, h, GetParam().alpha, GetParam().range});
        EXPECT_TRUE(NamedSignal(scope, L"ready." + id).wait(30000)) << "receiver did not start";
        return r;
    }
    void stop(Receiver& r) {
        NamedSignal(scope, L"stop." + r.id).set();
        EXPECT_TRUE(r.process.wait(15000));
    }
    void stop_producer(ChildProcess& p) {
        // Opens the event without creating it: if it is gone, nothing is signalled and the wait
        // alone decides.
        qz::UniqueHandle e(
            OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"Local\\QZTest." + scope + L".ProducerStop").c_str()));
        if (e) SetEvent(e.get());
        EXPECT_TRUE(p.wait(15000));
    }
};

// Any of the four may win the consumer lease, so the test adds up the owner flags and takes the
// pass count from whichever process holds it.
TEST_P(RgbReadback, ReceiversAtTheProducersSizeGetRgb32Argb32AndNv12OthersStandby) {
    ChildProcess producer = start_producer(L"640x360");
    ASSERT_TRUE(producer.valid());
    Receiver rgb = start(L"rgb", L"rgb32", L"640", L"360");
    Receiver argb = start(L"argb", L"argb32", L"640", L"360");
    Receiver nv12 = start(L"nv12", L"nv12", L"640", L"360");
    Receiver small = start(L"small", L"nv12", L"320", L"180");
    ASSERT_TRUE(testkit::wait_until(
        [&] { return rgb->newFrames.load() > 10 && argb->newFrames.load() > 10 && nv12->newFrames.load() > 10; },
        30000))
        << "rgb " << rgb->newFrames.load() << "/" << rgb->badFrames.load() << " argb " << argb->newFrames.load() << "/"
        << argb->badFrames.load() << " nv12 " << nv12->newFrames.load() << "/" << nv12->badFrames.load();
    // About 15 more frames at 30 fps, and some 33 turns of each delivery loop, for a bad frame or
    // a wrong delivery to the small receiver to show up.
    Sleep(500);
    for (Receiver* r : {&rgb, &argb, &nv12}) EXPECT_EQ((*r)->badFrames.load(), 0) << (*r).id.size();
    EXPECT_EQ(small->newFrames.load(), 0);
    EXPECT_GT(small->standby.load(), 10);
    const Receiver* owners[] = {&rgb, &argb, &nv12, &small};
    int ownerCount = 0, passEnabled = 0;
    for (const Receiver* r : owners) {
        ownerCount += (*r)->owner.load();
        if ((*r)->owner.load()) passEnabled = (*r)->passEnabled.load();
    }
    EXPECT_EQ(ownerCount, 1);
    EXPECT_EQ(passEnabled, 1) << "the pass is set up once";
    stop_producer(producer);
    for (Receiver* r : {&rgb, &argb, &nv12, &small}) stop(*r);
}

TEST_P(RgbReadback, Nv12DemandAloneMakesNoRgbRelayAndItsEndReleasesThePass) {
    ChildProcess producer = start_producer(L"640x360");
    // The owner is connected at another size: it demands nothing at 640 x 360.
    Receiver owner = start(L"owner", L"rgb32", L"320", L"180");
    // The lease must be settled before the NV12 receiver starts, as the pass's log lines are read
    // from the owner's report below.
    ASSERT_TRUE(testkit::wait_until([&] { return owner->owner.load() == 1; }, 20000));
    Receiver nv12 = start(L"nv12", L"nv12", L"640", L"360");
    ASSERT_TRUE(testkit::wait_until([&] { return nv12->newFrames.load() > 10; }, 30000))
        << nv12->newFrames.load() << "/" << nv12->badFrames.load();
    EXPECT_EQ(nv12->badFrames.load(), 0);
    EXPECT_EQ(owner->passEnabled.load(), 1);
    // Opened by name while NV12 frames are flowing; a null handle means that no process has
    // created this mapping.
    qz::UniqueHandle rgbRelay(
        OpenFileMappingW(FILE_MAP_READ, FALSE, qz::relay_name(0, qz::ChannelFormat::RGB32, 640, 360).c_str()));
    EXPECT_FALSE(rgbRelay) << "no RGB32 relay without RGB32 demand";

    // The NV12 receiver goes: the demand line, the pass released ...
    const int32_t lines = owner->demandLines.load();
    stop(nv12);
    ASSERT_TRUE(testkit::wait_until(
        [&] { return owner->demandLines.load() > lines && owner->lastNv12Demand.load() == 0; }, 5000));
    // ... and set up anew when NV12 is wanted again.
    Receiver again = start(L"again", L"nv12", L"640", L"360");
    ASSERT_TRUE(testkit::wait_until([&] { return again->newFrames.load() > 5; }, 30000));
    // The same process has owned the pass throughout and its counter isn't reset: one set-up for
    // each of the two NV12 receivers.
    EXPECT_EQ(owner->passEnabled.load(), 2);
    EXPECT_EQ(again->badFrames.load(), 0);
    stop_producer(producer);
    stop(again);
    stop(owner);
}

TEST_P(RgbReadback, OddProducerWidthGivesNoNv12Frames) {
    ChildProcess producer = start_producer(L"321x180");
    Receiver rgb = start(L"rgb", L"rgb32", L"321", L"180");
    ASSERT_TRUE(testkit::wait_until([&] { return rgb->owner.load() == 1; }, 20000));
    Receiver nv12 = start(L"nv12", L"nv12", L"321", L"180");
    // Waiting for nv12=1 proves that the demand has reached the owner. Otherwise the absence of
    // pass lines below would prove nothing.
    ASSERT_TRUE(
        testkit::wait_until([&] { return rgb->newFrames.load() > 20 && rgb->lastNv12Demand.load() == 1; }, 30000));
    Sleep(1000);
    EXPECT_EQ(rgb->badFrames.load(), 0);
    // New plus bad being 0 means that the relay delivered nothing at all, not merely no matching
    // frame.
    EXPECT_EQ(nv12->newFrames.load() + nv12->badFrames.load(), 0);
    EXPECT_GT(nv12->standby.load(), 10);
    EXPECT_EQ(rgb->passLines.load(), 0) << "an odd width keeps the pass off without a log line";
    stop_producer(producer);
    stop(nv12);
    stop(rgb);
}

INSTANTIATE_TEST_SUITE_P(Encodings, RgbReadback,
                         ::testing::Values(Mode{L"premultiplied", L"full"}, Mode{L"straight", L"limited"}),
                         [](const auto& info) {
                             // Only the first letter of alpha is looked at. A third mode would
                             // repeat one of these names, which gtest rejects, so it needs a name
                             // of its own here.
                             return std::string(info.param.alpha[0] == L'p' ? "PremultipliedFull" : "StraightLimited");
                         });

}  // namespace
