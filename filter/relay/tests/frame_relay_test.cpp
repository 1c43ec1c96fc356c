// Frame relay across processes: one writer, several readers, killed readers
// and writers, a frozen lock holder, foreign layouts.
#include "filter/relay/frame_relay.h"
#include "filter/relay/relay_frame_source.h"
#include "channel/object_names.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qz {
namespace {

using testkit::ChildProcess;
using testkit::NamedSignal;

constexpr uint32_t kIndex = 3;
constexpr uint32_t kW = 320, kH = 240;
constexpr uint64_t kBytes = uint64_t{kW} * kH * 4;

// Frame pixels: word 0 the frame id, word 1 a checksum of every other word.
uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

void fill_frame(uint8_t* p, uint64_t id) {
    auto* w = reinterpret_cast<uint64_t*>(p);
    const size_t n = kBytes / 8;
    uint64_t sum = id;
    w[0] = id;
    for (size_t i = 2; i < n; ++i) sum += (w[i] = mix(id * 1315423911u + i));
    w[1] = sum;
}

// The frame's id, or 0 when the frame is torn or foreign.
uint64_t check_frame(const uint8_t* p) {
    const auto* w = reinterpret_cast<const uint64_t*>(p);
    uint64_t sum = w[0];
    for (size_t i = 2; i < kBytes / 8; ++i) sum += w[i];
    return sum == w[1] ? w[0] : 0;
}

bool configure(FrameRelay& r) { return r.configure(kIndex, ChannelFormat::RGB32, kW, kH, kBytes); }

std::wstring arg(const std::vector<std::wstring>& a, size_t i) { return i < a.size() ? a[i] : std::wstring(); }
uint64_t num(const std::vector<std::wstring>& a, size_t i) { return std::stoull(arg(a, i)); }

// args: scope, writer number, interval ms, frame count (0: until "stop").
// Publishes frames with ids (number << 32) + i. On "grab.<number>" it starts
// a frame, takes the relay mutex and freezes there (to be killed).
QZ_TEST_HELPER(relay_writer) {
    const std::wstring scope = arg(args, 0);
    const uint64_t number = num(args, 1), interval = num(args, 2), count = num(args, 3);
    FrameRelay relay;
    if (!configure(relay) || !relay.register_writer()) return 2;
    NamedSignal ready(scope, L"writer.ready." + std::to_wstring(number)), go(scope, L"go"), stop(scope, L"stop"),
        grab(scope, L"grab." + std::to_wstring(number)), grabbed(scope, L"grabbed"), done(scope, L"writer.done");
    ready.set();
    go.wait(INFINITE);
    for (uint64_t i = 1; count == 0 || i <= count; ++i) {
        if (stop.wait(0)) break;
        uint8_t* slot = relay.acquire_write_slot();
        if (slot) {
            if (grab.wait(0)) {
                std::memset(slot, 0xEE, kBytes / 2);  // half a frame written
                HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, relay_mutex_name(relay.name()).c_str());
                if (!m || WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 3;
                grabbed.set();
                Sleep(INFINITE);
            }
            fill_frame(slot, (number << 32) + i);
            relay.publish(static_cast<int64_t>(i) * 1000);
        }
        Sleep(static_cast<DWORD>(interval));
    }
    done.set();
    return 0;
}

// args: scope, tag, pause ms between reads.
// Reads until "writer.done" (or "stop") and a quiet spell; exit code: the
// number of new frames taken, or 100000+ on a torn frame or a frame taken
// twice or out of order.
QZ_TEST_HELPER(relay_reader) {
    const std::wstring scope = arg(args, 0), tag = arg(args, 1);
    const DWORD pause = static_cast<DWORD>(num(args, 2));
    NamedSignal ready(scope, L"reader.ready." + tag), done(scope, L"writer.done"), stop(scope, L"stop");
    FrameRelay relay;
    if (!configure(relay)) return 100001;
    std::vector<uint8_t> buf(kBytes);
    while (relay.reader_index() < 0) {  // register before the first frame
        relay.read_latest(buf.data(), kBytes, nullptr, nullptr, 0, true, 0, nullptr);
        if (relay.reader_index() < 0) Sleep(5);
    }
    ready.set();
    uint64_t lastSeq = 0, lastId = 0;
    int frames = 0;
    ULONGLONG quietSince = 0;
    for (;;) {
        uint64_t seq = 0;
        bool got = relay.read_latest(buf.data(), kBytes, nullptr, &seq, 50, false, 0, nullptr);
        if (got && seq != lastSeq) {
            const uint64_t id = check_frame(buf.data());
            if (id == 0) return 100002;                        // torn
            if (id <= lastId || seq < lastSeq) return 100003;  // twice or out of order
            lastId = id;
            lastSeq = seq;
            ++frames;
            quietSince = 0;
        } else if (done.wait(0) || stop.wait(0)) {
            if (!quietSince) quietSince = GetTickCount64();
            if (GetTickCount64() - quietSince > 300) break;
        }
        if (pause) Sleep(pause);
    }
    return frames;
}

// args: scope. Registers as the relay's first reader, takes a frame, then
// marks the latest slot held as if it died while copying, and waits to be
// killed.
QZ_TEST_HELPER(relay_reader_dies_holding) {
    const std::wstring scope = arg(args, 0);
    FrameRelay relay;
    if (!configure(relay)) return 2;
    std::vector<uint8_t> buf(kBytes);
    while (!relay.read_latest(buf.data(), kBytes, nullptr, nullptr, 50, false, 0, nullptr)) Sleep(5);
    UniqueHandle mapping(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, relay.name().c_str()));
    UniqueHandle mutex(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, relay_mutex_name(relay.name()).c_str()));
    relay::RelayGeometry g;
    relay::make_geometry(kIndex, ChannelFormat::RGB32, kW, kH, kBytes, false, g);
    MappedView view(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, g.mapping_bytes()));
    if (!view || !mutex) return 3;
    WaitForSingleObject(mutex.get(), INFINITE);
    relay::RelayImage img(view.get(), g.mapping_bytes(), g);
    img.set_held_slot(static_cast<uint32_t>(relay.reader_index()), img.latest_slot());
    ReleaseMutex(mutex.get());
    NamedSignal(scope, L"holding").set();
    Sleep(INFINITE);
    return 0;
}

DWORD exit_of(ChildProcess& p, DWORD ms = 20000) {
    EXPECT_TRUE(p.wait(ms));
    return p.exit_code();
}

// Full-speed traffic on a 1080p relay: every word of a frame holds its id,
// so a slot overwritten while a reader copies it shows mixed words.
constexpr uint32_t kFloodW = 1920, kFloodH = 1080;
constexpr uint64_t kFloodBytes = uint64_t{kFloodW} * kFloodH * 4;

bool configure_flood(FrameRelay& r) { return r.configure(2, ChannelFormat::RGB32, kFloodW, kFloodH, kFloodBytes); }

// args: scope. Publishes as fast as it can until "stop".
QZ_TEST_HELPER(relay_flood_writer) {
    FrameRelay relay;
    if (!configure_flood(relay) || !relay.register_writer()) return 2;
    NamedSignal ready(args.at(0), L"flood.writer"), stop(args.at(0), L"stop");
    ready.set();
    for (uint64_t id = 1; !stop.wait(0); ++id) {
        auto* w = reinterpret_cast<uint64_t*>(relay.acquire_write_slot());
        if (!w) continue;
        std::fill(w, w + kFloodBytes / 8, id);
        relay.publish(static_cast<int64_t>(id));
    }
    return 0;
}

// args: scope, tag. Reads in a tight loop until "stop"; exit code: frames
// read, or 100000+ when a frame was torn.
QZ_TEST_HELPER(relay_flood_reader) {
    FrameRelay relay;
    if (!configure_flood(relay)) return 100001;
    NamedSignal ready(args.at(0), L"flood.reader." + args.at(1)), stop(args.at(0), L"stop");
    std::vector<uint64_t> buf(kFloodBytes / 8);
    int frames = 0;
    bool announced = false;
    while (!stop.wait(0)) {
        const bool got = relay.read_latest(buf.data(), kFloodBytes, nullptr, nullptr, 8, false, 0, nullptr);
        if (!announced && relay.reader_index() >= 0) {
            ready.set();
            announced = true;
        }
        if (got) {
            const uint64_t id = buf[0];
            for (uint64_t v : buf)
                if (v != id) return 100002;
            ++frames;
        }
    }
    return frames;
}

TEST(FrameRelay, NoTornFrameUnderAFullSpeedWriter) {
    const std::wstring scope = testkit::signal_scope() + L".flood";
    NamedSignal stop(scope, L"stop");
    ChildProcess writer = ChildProcess::spawn_helper("relay_flood_writer", {scope});
    ASSERT_TRUE(NamedSignal(scope, L"flood.writer").wait(10000));
    std::vector<ChildProcess> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(ChildProcess::spawn_helper("relay_flood_reader", {scope, std::to_wstring(i)}));
        ASSERT_TRUE(NamedSignal(scope, L"flood.reader." + std::to_wstring(i)).wait(10000));
    }
    Sleep(2000);
    stop.set();
    EXPECT_EQ(exit_of(writer), 0u);
    for (auto& r : readers) {
        const DWORD got = exit_of(r);
        std::printf("flood reader took %lu frames\n", static_cast<unsigned long>(got));
        EXPECT_LT(got, 100000u) << "torn frame";
        EXPECT_GT(got, 10u);
    }
}

// Raw view of the test relay, to inspect the reader table.
struct RelayPeek {
    RelayPeek() {
        relay::make_geometry(kIndex, ChannelFormat::RGB32, kW, kH, kBytes, false, g);
        mapping.reset(
            OpenFileMappingW(FILE_MAP_READ, FALSE, relay_name(kIndex, ChannelFormat::RGB32, kW, kH, L"").c_str()));
        if (mapping) view.reset(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, g.mapping_bytes()));
    }
    relay::RelayImage img() const { return relay::RelayImage(view.get(), g.mapping_bytes(), g); }
    relay::RelayGeometry g;
    UniqueHandle mapping;
    MappedView view;
};

TEST(FrameRelay, ThreeReadersTakeEveryFrameIntactAndSlowOnesSkip) {
    const std::wstring scope = testkit::signal_scope() + L".all";
    NamedSignal go(scope, L"go"), writerReady(scope, L"writer.ready.1");
    constexpr int kFrames = 150;
    ChildProcess writer = ChildProcess::spawn_helper("relay_writer", {scope, L"1", L"20", std::to_wstring(kFrames)});
    ASSERT_TRUE(writerReady.wait(10000));
    std::vector<ChildProcess> readers;
    const wchar_t* pauses[] = {L"0", L"0", L"0", L"70"};
    for (int i = 0; i < 4; ++i)
        readers.push_back(ChildProcess::spawn_helper("relay_reader", {scope, std::to_wstring(i), pauses[i]}));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(NamedSignal(scope, L"reader.ready." + std::to_wstring(i)).wait(10000)) << i;
    go.set();
    EXPECT_EQ(exit_of(writer), 0u);
    for (int i = 0; i < 3; ++i) {
        const DWORD got = exit_of(readers[i]);
        std::printf("reader %d took %lu of %d frames\n", i, static_cast<unsigned long>(got), kFrames);
        EXPECT_LT(got, 100000u) << "torn, repeated or out-of-order frame";
        EXPECT_GE(got, static_cast<DWORD>(kFrames * 95 / 100));  // every frame, allowing scheduler hiccups
        EXPECT_LE(got, static_cast<DWORD>(kFrames));
    }
    const DWORD slow = exit_of(readers[3]);
    std::printf("slow reader took %lu of %d frames\n", static_cast<unsigned long>(slow), kFrames);
    EXPECT_LT(slow, static_cast<DWORD>(kFrames / 2));  // skipped to the newest
    EXPECT_GE(slow, static_cast<DWORD>(kFrames / 10));
}

TEST(FrameRelay, KilledReadersAndWriterLeaveTheOthersWorking) {
    const std::wstring scope = testkit::signal_scope() + L".kill";
    NamedSignal go(scope, L"go"), stop(scope, L"stop"), holding(scope, L"holding"), grabbed(scope, L"grabbed"),
        grab1(scope, L"grab.1");
    ChildProcess w1 = ChildProcess::spawn_helper("relay_writer", {scope, L"1", L"10", L"0"});
    ASSERT_TRUE(NamedSignal(scope, L"writer.ready.1").wait(10000));
    go.set();

    // Record 0: a reader that dies holding a slot.
    ChildProcess victim = ChildProcess::spawn_helper("relay_reader_dies_holding", {scope});
    ASSERT_TRUE(holding.wait(10000));
    std::vector<ChildProcess> readers;
    for (int i = 0; i < 2; ++i) {
        readers.push_back(ChildProcess::spawn_helper("relay_reader", {scope, std::to_wstring(i), L"0"}));
        ASSERT_TRUE(NamedSignal(scope, L"reader.ready." + std::to_wstring(i)).wait(10000));
    }
    // A reader killed while it reads in a tight loop.
    ChildProcess busy = ChildProcess::spawn_helper("relay_reader", {scope, L"busy", L"0"});
    ASSERT_TRUE(NamedSignal(scope, L"reader.ready.busy").wait(10000));
    Sleep(300);
    busy.kill();

    RelayPeek peek;
    ASSERT_TRUE(peek.view);
    const uint32_t victimPid = victim.pid();
    ASSERT_EQ(peek.img().reader_pid(0), victimPid);
    victim.kill();
    // The writer's once-a-second sweep frees the dead reader's record.
    ULONGLONG until = GetTickCount64() + 5000;
    while (peek.img().reader_pid(0) == victimPid && GetTickCount64() < until) Sleep(20);
    EXPECT_NE(peek.img().reader_pid(0), victimPid);

    FrameRelay mine;
    ASSERT_TRUE(configure(mine));
    std::vector<uint8_t> buf(kBytes);
    ASSERT_TRUE(mine.read_latest(buf.data(), kBytes, nullptr, nullptr, 50, false, 0, nullptr));
    EXPECT_EQ(mine.reader_index(), 0);  // the dead reader's record, reused
    EXPECT_NE(check_frame(buf.data()), 0u);

    // The writer freezes in the middle of a frame holding the relay mutex.
    grab1.set();
    ASSERT_TRUE(grabbed.wait(10000));
    ULONGLONG t0 = GetTickCount64();
    EXPECT_FALSE(mine.read_latest(buf.data(), kBytes, nullptr, nullptr, 8, true, 0, nullptr));
    EXPECT_LT(GetTickCount64() - t0, 2000u);  // a skipped frame, not a hang
    w1.kill();                                // abandons the mutex

    bool stale = false;
    uint64_t seq1 = 0;
    ASSERT_TRUE(mine.read_latest(buf.data(), kBytes, nullptr, &seq1, 0, true, 0, &stale));
    EXPECT_EQ(check_frame(buf.data()) >> 32, 1u);  // the last whole frame of writer 1

    ChildProcess w2 = ChildProcess::spawn_helper("relay_writer", {scope, L"2", L"10", L"0"});
    ASSERT_TRUE(NamedSignal(scope, L"writer.ready.2").wait(10000));
    until = GetTickCount64() + 5000;
    uint64_t id = 0;
    while (GetTickCount64() < until) {
        if (mine.read_latest(buf.data(), kBytes, nullptr, nullptr, 50, false, 0, nullptr) &&
            (id = check_frame(buf.data())) >> 32 == 2)
            break;
    }
    EXPECT_EQ(id >> 32, 2u);  // the new writer's frames arrive, intact
    Sleep(300);
    stop.set();
    EXPECT_EQ(exit_of(w2), 0u);
    for (auto& r : readers) {
        const DWORD got = exit_of(r);
        std::printf("surviving reader took %lu frames\n", static_cast<unsigned long>(got));
        EXPECT_LT(got, 100000u);
        EXPECT_GT(got, 20u);
    }
}

TEST(FrameRelay, ForeignLayoutAndWrongSizesGiveNoFrame) {
    // A mapping of the same name that is too small.
    const uint32_t w = 64, h = 32;
    const std::wstring name = relay_name(1, ChannelFormat::RGB32, w, h, L"");
    UniqueHandle small(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()));
    ASSERT_TRUE(small);
    FrameRelay a;
    ASSERT_TRUE(a.configure(1, ChannelFormat::RGB32, w, h, w * h * 4));
    EXPECT_FALSE(a.open(true));
    EXPECT_FALSE(a.register_writer());
    small.reset();

    // A relay whose header names another size.
    FrameRelay writer;
    ASSERT_TRUE(writer.configure(1, ChannelFormat::RGB32, w, h, w * h * 4));
    ASSERT_TRUE(writer.register_writer());
    FrameRelay other;  // same name, other frameBytes
    ASSERT_TRUE(other.configure(1, ChannelFormat::RGB32, w, h, w * h * 2));
    EXPECT_TRUE(other.name() == writer.name());
    std::vector<uint8_t> buf(w * h * 4);
    EXPECT_FALSE(other.read_latest(buf.data(), w * h * 2, nullptr, nullptr, 0, true, 0, nullptr));
    EXPECT_FALSE(other.mapped());

    FrameRelay reader;
    ASSERT_TRUE(reader.configure(1, ChannelFormat::RGB32, w, h, w * h * 4));
    EXPECT_FALSE(reader.read_latest(buf.data(), w * h * 4 - 1, nullptr, nullptr, 0, true, 0, nullptr));
    EXPECT_FALSE(reader.mapped());  // refused before touching the mapping
    EXPECT_FALSE(reader.configure(1, ChannelFormat::RGB32, 0, h, 4));
}

TEST(FrameRelay, ThirtyThirdReaderWaitsForAFreeRecord) {
    const uint32_t w = 16, h = 16;
    FrameRelay writer;
    ASSERT_TRUE(writer.configure(2, ChannelFormat::NV12, w, h, w * h * 3 / 2));
    ASSERT_TRUE(writer.register_writer());
    uint8_t* slot = writer.acquire_write_slot();
    ASSERT_TRUE(slot);
    std::memset(slot, 9, w * h * 3 / 2);
    ASSERT_TRUE(writer.publish(5));
    std::vector<FrameRelay> readers(33);
    std::vector<uint8_t> buf(w * h * 3 / 2);
    for (int i = 0; i < 33; ++i) {
        ASSERT_TRUE(readers[i].configure(2, ChannelFormat::NV12, w, h, buf.size()));
        EXPECT_EQ(readers[i].read_latest(buf.data(), buf.size(), nullptr, nullptr, 0, false, 0, nullptr), i < 32) << i;
    }
    readers[7].close();
    EXPECT_TRUE(readers[32].read_latest(buf.data(), buf.size(), nullptr, nullptr, 0, false, 0, nullptr));
    EXPECT_EQ(readers[32].reader_index(), 7);
    EXPECT_EQ(buf[0], 9);
}

TEST(FrameRelay, ReadRelayFrameSwitchesToTheWantedRelayAndHonoursClose) {
    const uint32_t w = 32, h = 16;
    const uint64_t bytes = uint64_t{w} * h * 2;
    FrameRelay writer;
    ASSERT_TRUE(writer.configure(0, ChannelFormat::YUY2, w, h, bytes));
    ASSERT_TRUE(writer.register_writer());
    auto publish = [&](uint8_t fill, int64_t ts) {
        uint8_t* s = writer.acquire_write_slot();
        ASSERT_TRUE(s);
        std::memset(s, fill, bytes);
        ASSERT_TRUE(writer.publish(ts));
    };
    publish(1, 100);

    RelayFrameSource source;
    RelayReadContext ctx;
    ctx.live = true;
    ctx.instanceIndex = 0;
    ctx.width = w;
    ctx.height = h;
    std::vector<uint8_t> buf(bytes);
    int64_t ts = 0;
    bool stale = true;
    ASSERT_TRUE(read_relay_frame(source, ctx, SubtypeCode::YUY2, buf.data(), bytes, &ts, &stale));
    EXPECT_EQ(ts, 100);
    EXPECT_FALSE(stale);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(source.current.name(), writer.name());
    EXPECT_TRUE(source.candidate.name().empty());

    publish(2, 200);
    ASSERT_TRUE(read_relay_frame(source, ctx, SubtypeCode::YUY2, buf.data(), bytes, &ts, &stale));
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(source.new_frames(), 2u);

    struct Case {
        const char* what;
        bool live, closed;
        int64_t closeNs;
        SubtypeCode subtype;
    } refused[] = {
        {"not running", false, false, 0, SubtypeCode::YUY2},
        {"producer closed", true, true, 0, SubtypeCode::YUY2},
        {"frame not newer than the close", true, false, 200, SubtypeCode::YUY2},
        {"no NV12 relay", true, false, 0, SubtypeCode::NV12},
    };
    for (const Case& c : refused) {
        RelayReadContext x = ctx;
        x.live = c.live;
        x.producerClosed = c.closed;
        x.closeNs = c.closeNs;
        EXPECT_FALSE(read_relay_frame(source, x, c.subtype, buf.data(), bytes, &ts, &stale)) << c.what;
    }
}

// Another thread (standing in for a process that froze) holds the relay
// mutex: the delivery's read gives up after the lock's time-out and shows
// the last frame again, and closing the reader still frees its record.
TEST(FrameRelay, LockTimeOutDeliversTheLastFrameAndCloseFreesTheRecord) {
    FrameRelay writer;
    ASSERT_TRUE(configure(writer));
    ASSERT_TRUE(writer.register_writer());
    uint8_t* slot = writer.acquire_write_slot();
    ASSERT_TRUE(slot);
    fill_frame(slot, 77);
    ASSERT_TRUE(writer.publish(500));

    RelayFrameSource source;
    RelayReadContext ctx;
    ctx.live = true;
    ctx.instanceIndex = kIndex;
    ctx.width = kW;
    ctx.height = kH;
    std::vector<uint8_t> buf(kBytes);
    ASSERT_TRUE(read_relay_frame(source, ctx, SubtypeCode::RGB32, buf.data(), kBytes, nullptr, nullptr));
    ASSERT_EQ(check_frame(buf.data()), 77u);
    const int32_t record = source.current.reader_index();
    ASSERT_GE(record, 0);

    UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
        UniqueHandle m(CreateMutexW(nullptr, FALSE, relay_mutex_name(writer.name()).c_str()));
        WaitForSingleObject(m.get(), INFINITE);
        SetEvent(held.get());
        WaitForSingleObject(release.get(), 30000);
        ReleaseMutex(m.get());
    });
    ASSERT_EQ(WaitForSingleObject(held.get(), 5000), WAIT_OBJECT_0);

    std::fill(buf.begin(), buf.end(), 0);
    int64_t ts = 0;
    bool stale = false;
    const ULONGLONG t0 = GetTickCount64();
    ASSERT_TRUE(read_relay_frame(source, ctx, SubtypeCode::RGB32, buf.data(), kBytes, &ts, &stale))
        << "a held mutex must not turn into the standby picture";
    const ULONGLONG waited = GetTickCount64() - t0;
    EXPECT_TRUE(source.current.lock_timed_out());
    EXPECT_EQ(check_frame(buf.data()), 77u) << "the last frame again";
    EXPECT_EQ(ts, 500);
    EXPECT_TRUE(stale);
    EXPECT_GE(waited + 2, uint64_t{kRelayLockTimeoutMs}) << "the time-out is waited out";
    EXPECT_LT(waited, 2000u) << "and nothing longer";
    EXPECT_EQ(source.new_frames(), 1u);
    // The writer's cycle is refused meanwhile: a skipped frame.
    EXPECT_EQ(writer.acquire_write_slot(), nullptr);

    {
        RelayPeek peek;
        ASSERT_TRUE(peek.view);
        ASSERT_EQ(peek.img().reader_pid(uint32_t(record)), GetCurrentProcessId());
        source.close();
        EXPECT_EQ(peek.img().reader_pid(uint32_t(record)), 0u) << "close frees the record without the mutex";
    }
    // A closed source forgets its last frame: no mutex, no frame.
    EXPECT_FALSE(read_relay_frame(source, ctx, SubtypeCode::RGB32, buf.data(), kBytes, nullptr, nullptr));

    SetEvent(release.get());
    holder.join();
    ASSERT_TRUE(read_relay_frame(source, ctx, SubtypeCode::RGB32, buf.data(), kBytes, nullptr, nullptr));
    EXPECT_EQ(source.current.reader_index(), record) << "the freed record is taken again";
}

}  // namespace
}  // namespace qz
