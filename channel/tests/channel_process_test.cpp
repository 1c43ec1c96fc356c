// Gates, liveness and the frame channel across real processes under the
// test runtime: helpers hold gates and textures, get killed, or receive.
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/channel_producer.h"
#include "channel/win32/d3d_adapter.h"
#include "channel/gates.h"
#include "channel/liveness.h"
#include "channel/object_names.h"
#include "channel/tests/test_d3d.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace qz {
namespace {

using testkit::ChildProcess;
using testkit::NamedSignal;

// Upper limit for a helper process to start and signal ready; a wait that succeeds returns sooner.
constexpr DWORD kReadyMs = 15000;
const uint32_t kRgb = static_cast<uint32_t>(ChannelFormat::RGB32);

// The performance counter is shared by all processes of the machine, so values taken here can be
// compared with those another process writes into a header.
int64_t qpc_now() {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}
int64_t qpc_frequency() {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

// args: scope, gate ("management" <index> | "admission")
QZ_TEST_HELPER(hold_gate) {
    // Both events are found by name through the scope passed as the first argument, which has to
    // be the one the parent's Helper used.
    NamedSignal ready(args.at(0), L"ready"), go(args.at(0), L"go");
    // Declared outside the branches so that the gate stays owned through the wait below and is
    // given up only on return, or abandoned if the process is killed.
    MutexHolder gate;
    AdmissionGateHolder admission;
    if (args.at(1) == L"admission") {
        admission = acquire_admission_gate(1000);
        if (!admission.owned()) return 2;
    } else {
        gate = acquire_management_gate(static_cast<uint32_t>(std::stoul(args.at(2))), 1000);
        if (!gate.owned()) return 2;
    }
    ready.set();
    // The limit lets the helper end by itself if the parent never signals.
    go.wait(60000);
    return 0;
}

// args: scope
QZ_TEST_HELPER(run_idle) {
    // Holds nothing: tests use this process for its pid and for the moment it dies.
    NamedSignal ready(args.at(0), L"ready"), go(args.at(0), L"go");
    ready.set();
    go.wait(60000);
    return 0;
}

// args: scope, index. Takes the current RGB32 texture with key 1 and holds
// it until "go".
QZ_TEST_HELPER(hold_texture) {
    // Each step that can fail has its own exit code, 2 to 6, which tells how far the helper got.
    // Ready is signalled only once the texture is held.
    NamedSignal ready(args.at(0), L"ready"), go(args.at(0), L"go");
    const uint32_t index = static_cast<uint32_t>(std::stoul(args.at(1)));
    auto m = ChannelHeaderMapping::open(kRgb, index, ChannelHeaderMapping::Access::ReadOnly);
    if (!m.valid()) return 2;
    auto h = read_channel_header(m.view(), kRgb, index);
    if (!h || !header_carries_frames(*h, kRgb, index)) return 3;
    // A shared texture can be opened only on the adapter it was created on, so the device is made
    // from the LUID in the header, not on the default adapter.
    AdapterDevice dev = create_device_on_adapter(LUID{h->adapterLuidLow, h->adapterLuidHigh});
    if (!dev.device) return 4;
    auto opened = SharedTexture::open(dev.device.Get(), h->sharedHandle);
    if (!opened.texture) return 5;
    // Key 1 is the key under which the producer hands over a finished frame; releasing with key 0
    // gives the texture back to it. A kill in between leaves the keyed mutex abandoned.
    SharedTexture::Hold hold = opened.texture->hold(1);
    if (!hold) return 6;
    ready.set();
    go.wait(60000);
    hold.release(0);
    return 0;
}

// Parent's side of a helper process. Member order matters: scope is initialized first because both
// signals are named from it, and the signals exist before the constructor body spawns the child
// that uses them.
struct Helper {
    // The running number gives each helper its own pair of events, for example scopes ending in .0
    // and .1, so one helper's go does not wake another.
    std::wstring scope = testkit::signal_scope() + L"." + std::to_wstring(next++);
    NamedSignal ready{scope, L"ready"};
    NamedSignal go{scope, L"go"};
    ChildProcess child;
    static inline int next = 0;

    explicit Helper(const std::string& name, std::vector<std::wstring> extra = {}) {
        // The scope goes in front because helpers read it as argument 0; the test's own arguments
        // follow from index 1.
        extra.insert(extra.begin(), scope);
        child = ChildProcess::spawn_helper(name, extra);
    }
    bool started() { return child.valid() && ready.wait(kReadyMs); }
    // Signals go and gives the child up to 5 s to leave, so that its gate or texture is normally
    // free before the next step or test.
    ~Helper() {
        go.set();
        child.wait(5000);
    }
};

TEST(Gates, ManagementGateHeldElsewhereTimesOutAndIsTakenWhenItsHolderDies) {
    Helper holder("hold_gate", {L"management", L"2"});
    ASSERT_TRUE(holder.started());

    const ULONGLONG t0 = GetTickCount64();
    MutexHolder gate = acquire_management_gate(2, 300);
    EXPECT_FALSE(gate.owned());
    // A handle without ownership tells a timeout apart from a failure to create or open the mutex.
    EXPECT_NE(gate.handle(), nullptr);
    // The lower limit is 250 and not 300 because GetTickCount64 advances in steps of some 10 to 16
    // ms.
    EXPECT_GE(GetTickCount64() - t0, 250u);
    EXPECT_TRUE(acquire_management_gate(1, 0).owned());  // other cameras are free

    holder.child.kill();
    // The first gate object still has the mutex open, so the mutex outlives its killed holder and
    // is met abandoned rather than created anew. The zero timeout leaves no time for the holder to
    // die, so kill has to return after the process has ended.
    MutexHolder taken = acquire_management_gate(2, 0);
    EXPECT_TRUE(taken.owned());  // abandoned counts as taken
}

TEST(Gates, AdmissionGateTimeoutReportsErrorAndWait) {
    Helper holder("hold_gate", {L"admission"});
    ASSERT_TRUE(holder.started());
    AdmissionGateHolder gate = acquire_admission_gate(1000);
    EXPECT_FALSE(gate.owned());
    // 1460 is ERROR_TIMEOUT. The wait itself is checked loosely, from 900 ms up, to allow for
    // timer steps and a busy machine.
    EXPECT_EQ(gate.lastError, 1460u);
    EXPECT_GE(gate.waitMs, 900u);
    EXPECT_LT(gate.waitMs, 10000u);

    holder.child.kill();
    AdmissionGateHolder taken = acquire_admission_gate(1000);
    EXPECT_TRUE(taken.owned());
    EXPECT_EQ(taken.lastError, 0u);
}

// A header block written by hand for another process's pid.
struct ForeignHeader {
    // The block exists while this object keeps the mapping open, so a test ends a foreign header
    // by leaving its scope.
    ChannelHeaderMapping mapping;
    ForeignHeader(uint32_t index, uint32_t pid, ChannelState state, int64_t epoch) {
        mapping = ChannelHeaderMapping::create(kRgb, index);
        ChannelHeader& h = *mapping.header();
        // Fields not set below stay zero, notably heartbeatQpc, so such a header reads as one
        // whose producer never beat until a test writes a beat.
        std::memset(&h, 0, sizeof(h));
        h.magic = kChannelMagic;
        h.version = kChannelVersion;
        h.size = kChannelHeaderSize;
        h.formatKind = kRgb;
        h.instanceIndex = index;
        h.producerPid = pid;
        h.epochQpc = epoch;
        h.state = static_cast<int32_t>(state);
    }
    ChannelHeader copy() const { return copy_channel_header(mapping.view()); }
};

TEST(Liveness, LiveHeaderIsLiveWhileItsProducerRuns) {
    Helper producer("run_idle");
    ASSERT_TRUE(producer.started());
    // A running process alone is no producer: without a header for camera 2 there is nothing to
    // find.
    EXPECT_FALSE(producer_present(2));
    {
        // The pid is alive in both checks of this block, so it is the Idle or Closed state that
        // makes the producer absent.
        ForeignHeader idle(2, producer.child.pid(), ChannelState::Idle, qpc_now());
        EXPECT_FALSE(producer_present(2));
        idle.mapping.header()->state = static_cast<int32_t>(ChannelState::Closed);
        EXPECT_FALSE(producer_present(2));
    }
    ForeignHeader live(2, producer.child.pid(), ChannelState::Live, qpc_now());
    ASSERT_TRUE(live.mapping.valid());
    EXPECT_TRUE(producer_header_live(live.copy()));
    EXPECT_TRUE(producer_present(2));
    // Flipping one bit of the magic makes the block unreadable as a header; the same XOR further
    // down restores it.
    live.mapping.header()->magic ^= 1;
    EXPECT_FALSE(producer_present(2));
    live.mapping.header()->magic ^= 1;

    // The kill changes nothing in the block, which still says Live. The verdict changes because
    // the process behind the pid is gone.
    producer.child.kill();
    EXPECT_FALSE(producer_header_live(live.copy()));
    EXPECT_FALSE(producer_present(2));
}

TEST(Liveness, ReusedPidDoesNotKeepAnOldHeaderLive) {
    // The header's epoch is a minute older than the process that now has
    // its pid: that process cannot have written it.
    Helper other("run_idle");
    ASSERT_TRUE(other.started());
    // The helper has only just started, about 60 s after this epoch, far beyond the clock slack.
    ForeignHeader stale(3, other.child.pid(), ChannelState::Live, qpc_now() - 60 * qpc_frequency());
    EXPECT_FALSE(producer_header_live(stale.copy()));
    EXPECT_FALSE(producer_present(3));
    // No epoch: the pid alone decides.
    stale.mapping.header()->epochQpc = 0;
    // The helper is running and nothing can be compared with its creation time, so the header
    // counts as live again.
    EXPECT_TRUE(producer_present(3));
}

TEST(Liveness, WallClockStepsNeverKillABeatingProducer) {
    Helper producer("run_idle");
    ASSERT_TRUE(producer.started());
    const int64_t f = qpc_frequency();
    // The producer created its header a second ago (after its own start)
    // and beats; the clock is then set back or forward.
    ForeignHeader live(2, producer.child.pid(), ChannelState::Live, qpc_now() - f);
    ASSERT_TRUE(live.mapping.valid());
    const LivenessClock real = LivenessClock::now();
    const uint64_t minute = 60ull * 10'000'000;
    // Why a beat must outweigh the wall clock: the epoch is 1 s old, so after a step back of 60 s
    // it is placed 61 s before the true time. The producer's process then looks about a minute
    // newer than its header, just like a reused pid, and the fresh beat proves otherwise. A step
    // forward moves the epoch later, so the process looks older than the header and stays accepted
    // even with a beat 10 s old.
    struct Case {
        const char* what;
        int64_t beatAge;  // counter ticks, or -1: never beat
        int64_t step;     // 100 ns, negative: set back
        bool live;
    } cases[] = {
        {"beating, clock set back an hour", f / 30, -60 * int64_t(minute), true},
        {"beating, clock set back a minute", f / 30, -int64_t(minute), true},
        {"beating, clock set forward a minute", f / 30, int64_t(minute), true},
        {"beat stopped, clock set forward", 10 * f, int64_t(minute), true},
        {"beat stopped, no step", 10 * f, 0, true},
    };
    for (const Case& c : cases) {
        // Ages count back from the one captured counter value, so the time the loop takes does not
        // shift them. f / 30 is one frame at 30 fps; 10 * f is well past the two-second limit.
        live.mapping.header()->heartbeatQpc = c.beatAge < 0 ? 0 : real.qpc - c.beatAge;
        LivenessClock stepped = real;
        // Only the wall clock is moved, the counter stays. A negative step becomes a huge unsigned
        // value, and the addition wraps around to the intended subtraction.
        stepped.filetime = real.filetime + static_cast<uint64_t>(c.step);
        EXPECT_EQ(producer_header_live(live.copy(), stepped), c.live) << c.what;
    }
    // The same header a minute older than its producer's process, with the
    // heartbeat stopped: a reused pid, whatever the step.
    live.mapping.header()->epochQpc = real.qpc - 60 * f;
    live.mapping.header()->heartbeatQpc = real.qpc - 30 * f;
    // Both signs are needed: the process is a minute newer than the epoch, and the last beat is 30
    // s old.
    EXPECT_FALSE(producer_header_live(live.copy(), real));
}

TEST(Liveness, ReceiversAndProducerMarkers) {
    EXPECT_FALSE(receivers_present(3));
    {
        // The mutex has no owner and the event below is not signalled: the existence of an object
        // under the name is what counts. Each handle closes at the end of its block, which removes
        // the marker again.
        UniqueHandle graphs_as_mutex(CreateMutexW(nullptr, FALSE, active_graphs_name(3).c_str()));
        EXPECT_TRUE(receivers_present(3));
    }
    {
        UniqueHandle lease(CreateEventW(nullptr, TRUE, FALSE, consumer_lease_name(3).c_str()));
        EXPECT_TRUE(receivers_present(3));
    }
    EXPECT_FALSE(receivers_present(3));
    UniqueHandle active(CreateEventW(nullptr, TRUE, FALSE, active_producer_name(3).c_str()));
    // No header exists for camera 3 here, so the named marker alone makes a producer present.
    EXPECT_TRUE(producer_present(3));
}

// Sets up a producer for camera 0 on a real device. The producer is declared after device and
// canvas and so is destroyed before them. Tests may reset it earlier to watch what its release
// leaves in the header.
struct ProducerFixture : ::testing::Test {
    test::Device d = test::make_device();
    test::ComPtr<ID3D11Texture2D> canvas;
    std::unique_ptr<ChannelProducer> producer;
    static constexpr UINT W = 64, H = 48;

    void SetUp() override {
        ASSERT_TRUE(d.device);
        D3D11_TEXTURE2D_DESC desc = test::bgra_desc(W, H);
        ASSERT_HRESULT_SUCCEEDED(d.device->CreateTexture2D(&desc, nullptr, &canvas));
        producer = ChannelProducer::create(file_input_header_init(0, W, H, 30));
        ASSERT_TRUE(producer);
        producer->attach_device(d.device.Get());
    }
    // Paints a pattern derived from the frame number before publishing. The receiver checks pixels
    // against the serial it reads, so in the round trip the number passed here must equal the
    // serial that publish will assign.
    PublishOutcome publish(int64_t frame) {
        test::fill(d.context.Get(), canvas.Get(), W, H, frame);
        return producer->publish(d.device.Get(), d.context.Get(), canvas.Get());
    }
    // Returns a copy, so values taken before a step can be compared with those after it.
    ChannelHeader header() const { return copy_channel_header(producer->header()); }
};

TEST_F(ProducerFixture, FramesReachAReceiverInAnotherExecutableOnceEach) {
    EXPECT_EQ(header().state, 0);  // Idle until the first publish
    constexpr int kFrames = 20;
    ChildProcess receiver = ChildProcess::spawn(L"channel_test_receiver.exe", {L"0", std::to_wstring(kFrames)}, true);
    ASSERT_TRUE(receiver.valid());
    for (int k = 1; k <= kFrames; ++k) {
        const int64_t beat_before = header().heartbeatQpc;
        PublishOutcome o = publish(k);
        ASSERT_EQ(o.result, PublishResult::Published) << k << " " << (o.failedStep ? o.failedStep : "");
        ChannelHeader h = header();
        EXPECT_EQ(h.state, 1);
        EXPECT_EQ(h.serial, k);
        EXPECT_EQ(h.generation, 1);
        EXPECT_GT(h.heartbeatQpc, beat_before);
        // Timestamp and heartbeat come from one counter reading, converted to nanoseconds; two
        // separate readings would differ slightly.
        EXPECT_EQ(h.frameTimestampNs, qpc_to_ns(h.heartbeatQpc, producer->qpc_frequency()));
        // Next frame once the receiver has taken this one.
        const ULONGLONG deadline = GetTickCount64() + 15000;
        while (header_load(producer->header()->consumerFrames) < k && GetTickCount64() < deadline) Sleep(1);
        // Publishing moves in lockstep with the receiver. Without this wait a frame could meet a
        // texture still held and come back Busy, or replace one not yet seen, and serials would no
        // longer match k.
        ASSERT_EQ(header_load(producer->header()->consumerFrames), k) << receiver.read_stdout();
        if (k == kFrames / 2) {
            // Checked halfway, when the receiver has certainly attached and is refreshing its
            // heartbeat.
            EXPECT_TRUE(header_receiver_present(header(), qpc_now(), producer->qpc_frequency()));
        }
    }
    ASSERT_TRUE(receiver.wait(15000));
    EXPECT_EQ(receiver.exit_code(), 0u);
    std::istringstream out(receiver.read_stdout());
    std::string word, verdict;
    long long serial = 0, acquire_us = 0;
    int lines = 0;
    // Each line holds four fields, such as "frame 3 ok 120". Since the serial must equal the line
    // count, a skipped, repeated or reordered frame fails the test.
    while (out >> word >> serial >> verdict >> acquire_us) {
        ++lines;
        EXPECT_EQ(word, "frame");
        EXPECT_EQ(serial, lines);
        EXPECT_EQ(verdict, "ok") << serial;
        EXPECT_LT(acquire_us, 500000) << "acquire must not wait";
    }
    EXPECT_EQ(lines, kFrames);
    // The receiver stores 0 in consumers before it exits, so it counts as gone at once, however
    // recent its last heartbeat is.
    EXPECT_FALSE(header_receiver_present(header(), qpc_now(), producer->qpc_frequency()));  // detached
}

TEST_F(ProducerFixture, BusyAbandonedIdleAndClose) {
    ASSERT_EQ(publish(1).result, PublishResult::Published);
    const ChannelHeader first = header();
    {
        // A receiver holds the texture: the frame is dropped and counted.
        Helper holder("hold_texture", {L"0"});
        ASSERT_TRUE(holder.started());
        const ULONGLONG t0 = GetTickCount64();
        EXPECT_EQ(publish(2).result, PublishResult::Busy);
        EXPECT_LT(GetTickCount64() - t0, 1000u);
        ChannelHeader h = header();
        // A dropped frame raises mutexMisses and leaves serial at 1, but the heartbeat still
        // moves, so a receiver that holds on too long does not make the producer look dead.
        EXPECT_EQ(h.mutexMisses, 1);
        EXPECT_EQ(h.serial, 1);
        EXPECT_GT(h.heartbeatQpc, first.heartbeatQpc);

        // It dies holding it: a new texture, no frame this time.
        holder.child.kill();
        // The dead holder left the keyed mutex abandoned, so the old texture is given up. This
        // call only replaces it: generation rises, serial is 0 and state stays Live. Receivers
        // skip serial 0, and the next publish delivers frame 1.
        PublishOutcome o = publish(3);
        EXPECT_EQ(o.result, PublishResult::Recreated);
        h = header();
        EXPECT_EQ(h.generation, first.generation + 1);
        EXPECT_EQ(h.serial, 0);
        EXPECT_NE(h.sharedHandle, first.sharedHandle);
        EXPECT_EQ(h.state, 1);
    }
    ASSERT_EQ(publish(4).result, PublishResult::Published);
    EXPECT_EQ(header().serial, 1);

    // Idle, then publish: a new texture.
    ASSERT_TRUE(producer->idle());
    EXPECT_EQ(header().state, 0);
    const int64_t generation = header().generation;
    ASSERT_EQ(publish(5).result, PublishResult::Published);
    // Idle gave up the old texture, so resuming starts a new generation and serial counts from 1
    // again.
    EXPECT_EQ(header().generation, generation + 1);
    EXPECT_EQ(header().serial, 1);

    // Close, then destroy: stays Closed; publish and idle change nothing.
    auto observer = ChannelHeaderMapping::open(kRgb, 0, ChannelHeaderMapping::Access::ReadOnly);
    // This second mapping keeps the block alive after the producer is destroyed; otherwise there
    // would be nothing left to read at the end.
    ASSERT_TRUE(observer.valid());
    const int64_t before_close = qpc_now();
    ASSERT_TRUE(producer->close());
    ChannelHeader closed = header();
    EXPECT_EQ(closed.state, 2);
    EXPECT_EQ(closed.producerPid, 0u);
    EXPECT_EQ(closed.sharedHandle, 0u);
    EXPECT_EQ(closed.serial, 0);
    EXPECT_EQ(closed.frameTimestampNs, 0);
    EXPECT_GE(closed.heartbeatQpc, before_close);
    EXPECT_EQ(publish(6).result, PublishResult::NotPublished);
    EXPECT_FALSE(producer->idle());
    // Compares the whole block, so even the heartbeat must not have moved through the refused
    // publish and idle.
    EXPECT_EQ(0, std::memcmp(&closed, producer->header(), sizeof(closed)));
    // Destruction normally leaves the header Idle; after a close it must not turn Closed back into
    // Idle.
    producer.reset();
    EXPECT_EQ(copy_channel_header(observer.view()).state, 2);
}

TEST_F(ProducerFixture, StoppedChannelPublishesNothing) {
    ASSERT_EQ(publish(1).result, PublishResult::Published);
    ASSERT_TRUE(producer->stop());
    const ChannelHeader stopped = header();
    EXPECT_EQ(stopped.state, 0);
    EXPECT_EQ(stopped.producerPid, 0u);
    EXPECT_EQ(stopped.sharedHandle, 0u);
    EXPECT_EQ(publish(2).result, PublishResult::NotPublished);
    // Stop cleared the pid, so this producer no longer owns its own header and its idle and close
    // are refused.
    EXPECT_FALSE(producer->idle());
    EXPECT_FALSE(producer->close());
    EXPECT_EQ(0, std::memcmp(&stopped, producer->header(), sizeof(stopped)));
}

TEST_F(ProducerFixture, ReleaseLeavesAHeaderTakenOverByAnotherProducer) {
    ASSERT_EQ(publish(1).result, PublishResult::Published);
    // Another producer process re-creates the header under its own pid.
    Helper other("run_idle");
    ASSERT_TRUE(other.started());
    ChannelHeader* h = producer->header();
    // The takeover is written through the producer's own mapping, under the pid of a process that
    // is really running.
    init_channel_header(*h, plugin_header_init(ChannelFormat::RGB32, 0, W, H, 30, 1), other.child.pid(), qpc_now());
    header_set_texture(*h, 0x4321);
    const ChannelHeader taken = header();
    auto observer = ChannelHeaderMapping::open(kRgb, 0, ChannelHeaderMapping::Access::ReadOnly);
    // The destructor must compare the pid before it touches the header, or it would wipe handle
    // 0x4321 of the new owner.
    producer.reset();
    EXPECT_EQ(0, std::memcmp(&taken, observer.view(), sizeof(taken)));
}

TEST_F(ProducerFixture, ReleaseWithoutCloseLeavesIdleWithoutTexture) {
    ASSERT_EQ(publish(1).result, PublishResult::Published);
    auto observer = ChannelHeaderMapping::open(kRgb, 0, ChannelHeaderMapping::Access::ReadOnly);
    producer.reset();
    ChannelHeader h = copy_channel_header(observer.view());
    // The texture goes away with its producer, so the handle must be cleared for no receiver to
    // try opening it.
    EXPECT_EQ(h.state, 0);
    EXPECT_EQ(h.sharedHandle, 0u);
}

}  // namespace
}  // namespace qz
