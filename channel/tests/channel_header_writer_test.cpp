/*
 * Drives a ChannelHeader in plain memory through creation, textures, frames, idle, release, stop
 * and close, then checks how a producer is judged by its process creation time and its heartbeat.
 * No device or second process takes part, and times are plain numbers passed in. WriterTest starts
 * from a live header owned by kPid, at generation 1 and serial 1. Refusing calls are compared with
 * a byte copy taken before them, so a refusal has to leave the whole block untouched.
 */
#include "channel/channel_header_reader.h"
#include "channel/channel_header_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

constexpr uint32_t kPid = 4242;

// The order in SetUp matters: init claims the header for kPid, the texture starts generation 1
// with serial 0, and the published frame makes it Live with serial 1. The tests below count from
// these values.
struct WriterTest : ::testing::Test {
    ChannelHeader h{};
    void SetUp() override {
        init_channel_header(h, file_input_header_init(1, 1280, 720, 30), kPid, 1000);
        header_set_epoch(h, 1000);
        header_begin_texture(h);
        header_set_texture(h, 0x1234);
        header_frame_published(h, 77);
    }
    bool same(const ChannelHeader& a) const { return std::memcmp(&a, &h, sizeof(h)) == 0; }
};

TEST_F(WriterTest, CreationAnnouncesTheProducer) {
    EXPECT_EQ(check_channel_header(h, 1, 1), HeaderFault::None);
    EXPECT_EQ(h.producerKind, 255u);
    EXPECT_EQ(h.alphaMode, 1u);
    EXPECT_STREQ(h.producerName, "QZ RIVU file input");
    EXPECT_EQ(h.state, 1);
    EXPECT_EQ(h.generation, 1);
    EXPECT_EQ(h.serial, 1);

    ChannelHeader p{};
    // With every byte at 0xAB first, a field that init skipped would show up as garbage in the
    // zero checks below, which a value-initialized header would hide.
    std::memset(&p, 0xAB, sizeof(p));  // a foreign block is zeroed by the plug-in
    init_channel_header(p, plugin_header_init(ChannelFormat::NV12, 2, 1920, 1080, 60, 1), kPid, 555);
    EXPECT_EQ(check_channel_header(p, 2, 2), HeaderFault::None);
    EXPECT_EQ(p.state, 0);
    EXPECT_EQ(p.generation, 0);
    EXPECT_EQ(p.epochQpc, 555);
    EXPECT_EQ(p.heartbeatQpc, 555);
    EXPECT_EQ(p.colorTransfer, 2u);
    EXPECT_EQ(p.colorRange, 2u);
    EXPECT_EQ(p.alphaMode, 0u);
    EXPECT_STREQ(p.producerName, "OBS");
}

TEST_F(WriterTest, CloseByTheOwnerOnly) {
    ChannelHeader before = h;
    EXPECT_FALSE(close_channel_header(h, kPid + 4, 2000));  // another producer's header
    EXPECT_TRUE(same(before));
    // The pid still matches here, so the magic alone has to cause the refusal. It is restored
    // afterwards because the successful close needs a valid header.
    h.magic = 0;
    before = h;
    EXPECT_FALSE(close_channel_header(h, kPid, 2000));  // not a header
    EXPECT_TRUE(same(before));
    h.magic = kChannelMagic;

    // Closing clears pid, handle, serial and timestamp and stamps the given time as the last
    // heartbeat, but generation stays at 1.
    ASSERT_TRUE(close_channel_header(h, kPid, 2000));
    EXPECT_EQ(h.state, 2);
    EXPECT_EQ(h.producerPid, 0u);
    EXPECT_EQ(h.sharedHandle, 0u);
    EXPECT_EQ(h.serial, 0);
    EXPECT_EQ(h.frameTimestampNs, 0);
    EXPECT_EQ(h.heartbeatQpc, 2000);
    EXPECT_EQ(h.generation, 1);
}

TEST_F(WriterTest, ClosedHeaderStaysClosed) {
    ASSERT_TRUE(close_channel_header(h, kPid, 2000));
    const ChannelHeader closed = h;
    EXPECT_FALSE(header_idle(h, kPid));
    EXPECT_FALSE(header_release(h, kPid, true));
    EXPECT_FALSE(header_stop(h, kPid));
    EXPECT_FALSE(header_accepts_publish(h, kPid));
    // Closing leaves producerPid at 0, so a bare comparison would match a caller passing pid 0.
    // That caller must be refused as well.
    EXPECT_FALSE(header_accepts_publish(h, 0));
    EXPECT_TRUE(same(closed));
}

TEST_F(WriterTest, StoppedHeaderBelongsToNobody) {
    // Stop ends in state 0, the same as an idle header, not in 2 as close does. The cleared pid is
    // what sets it apart: the former owner no longer matches and cannot even close it.
    ASSERT_TRUE(header_stop(h, kPid));
    EXPECT_EQ(h.state, 0);
    EXPECT_EQ(h.producerPid, 0u);
    EXPECT_EQ(h.sharedHandle, 0u);
    const ChannelHeader stopped = h;
    EXPECT_FALSE(header_accepts_publish(h, kPid));
    EXPECT_FALSE(header_idle(h, kPid));
    EXPECT_FALSE(header_release(h, kPid, true));
    EXPECT_FALSE(close_channel_header(h, kPid, 3000));
    EXPECT_TRUE(same(stopped));
}

TEST_F(WriterTest, ReleaseAndIdleLeaveAnotherProducersHeader) {
    // Re-initializing under kPid + 8 stands for a takeover. The old owner's late calls must not
    // drop the new texture or change the state.
    init_channel_header(h, plugin_header_init(ChannelFormat::RGB32, 1, 640, 480, 30, 1), kPid + 8, 5000);
    header_set_texture(h, 0x99);
    const ChannelHeader taken = h;
    EXPECT_FALSE(header_release(h, kPid, true));
    EXPECT_FALSE(header_idle(h, kPid));
    EXPECT_FALSE(header_stop(h, kPid));
    EXPECT_TRUE(same(taken));
}

TEST_F(WriterTest, ReleaseAndIdleOfTheOwner) {
    EXPECT_TRUE(header_idle(h, kPid));
    EXPECT_EQ(h.state, 0);
    EXPECT_EQ(h.sharedHandle, 0x1234u);  // idle changes nothing else
    // A new texture raises generation from 1 to 2 and restarts serial at 0, so a receiver can tell
    // the first frame of this texture from the last one of the old.
    header_set_texture(h, 0x5678);
    EXPECT_EQ(h.generation, 2);
    EXPECT_EQ(h.serial, 0);
    // Release drops the handle but keeps the pid, unlike stop, so the header still belongs to this
    // producer.
    EXPECT_TRUE(header_release(h, kPid, true));
    EXPECT_EQ(h.state, 0);
    EXPECT_EQ(h.sharedHandle, 0u);
    EXPECT_EQ(h.producerPid, kPid);
}

// The plug-in's steps: a texture names the creating adapter and starts a
// generation with serial and timestamp 0, the state untouched until the
// first frame; each frame carries the session's serial, its heartbeat and
// Live. A texture found held counts a miss.
TEST(PluginWriter, TextureThenFramesOfTheSessionsSerial) {
    ChannelHeader h{};
    init_channel_header(h, plugin_header_init(ChannelFormat::NV12, 2, 1280, 720, 30, 1), kPid, 500);
    // Stale non-zero values are planted so that the zeros expected below can only come from
    // setting the texture.
    h.frameTimestampNs = 99;
    h.serial = 7;
    header_set_plugin_texture(h, 0xBEEF, 0x1111, -2);
    EXPECT_EQ(h.sharedHandle, 0xBEEFu);
    EXPECT_EQ(h.adapterLuidLow, 0x1111u);
    EXPECT_EQ(h.adapterLuidHigh, -2);
    EXPECT_EQ(h.generation, 1);
    EXPECT_EQ(h.serial, 0);
    EXPECT_EQ(h.frameTimestampNs, 0);
    EXPECT_EQ(header_state(h), ChannelState::Idle);

    // The arguments are timestamp, serial and heartbeat. Serial goes from 0 straight to 41 because
    // the caller supplies it; it is not counted up per texture.
    header_plugin_frame_published(h, 123456, 41, 900);
    EXPECT_EQ(h.frameTimestampNs, 123456);
    EXPECT_EQ(h.serial, 41);
    EXPECT_EQ(h.heartbeatQpc, 900);
    EXPECT_EQ(header_state(h), ChannelState::Live);
    EXPECT_TRUE(header_carries_frames(h, 2, 2));

    header_set_plugin_texture(h, 0xF00D, 0x1111, -2);
    EXPECT_EQ(h.generation, 2);
    EXPECT_EQ(h.serial, 0);
    EXPECT_EQ(header_state(h), ChannelState::Live);  // a new texture does not stop the frames

    header_mutex_missed(h);
    header_mutex_missed(h);
    EXPECT_EQ(h.mutexMisses, 2);
    header_heartbeat(h, 1000);
    EXPECT_EQ(h.heartbeatQpc, 1000);
}

TEST(PidReuse, ProcessCreatedAfterTheEpochIsNotTheProducer) {
    // At 10 MHz a counter tick is 100 ns, the same unit as a FILETIME, so multiples of f mean
    // seconds on both clocks in the table.
    const int64_t f = 10'000'000;
    const uint64_t now_ft = 133'000'000'000'000'000ull;
    const int64_t now = 1'000 * f;
    // The epoch is placed on the wall clock by its age. With an epoch 60 s ago, a process created
    // 58 s ago is 2 s newer and still within the slack, while one created 10 s ago is 50 s newer
    // and cannot have written the header. A zero or future epoch, or a missing creation time,
    // gives no verdict and yields false. For INT64_MIN + 1, now minus epoch does not fit in
    // int64_t, so it needs handling before the subtraction.
    struct Case {
        const char* what;
        uint64_t creation;
        int64_t epoch;
        bool newer;
    } cases[] = {
        {"started before the epoch", now_ft - 120 * f, now - 60 * f, false},
        {"started just after (clock slack)", now_ft - 58 * f, now - 60 * f, false},
        {"started long after", now_ft - 10 * f, now - 60 * f, true},
        {"no epoch", now_ft - 10 * f, 0, false},
        {"epoch in the future", now_ft - 10 * f, now + 5, false},
        {"no creation time", 0, now - 60 * f, false},
        {"hostile epoch", now_ft, INT64_MIN + 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(process_newer_than_header(c.creation, c.epoch, now, now_ft, f), c.newer) << c.what;
}

TEST(PidReuse, HeartbeatStopsAfterTwoSecondsOfTheCounter) {
    const int64_t f = 10'000'000;
    const int64_t now = 1'000 * f;
    // The limit is inclusive: an age of 20,000,000 ticks counts as stopped, 19,999,999 does not.
    // Zero and negative beats count as stopped, beats later than now do not, and without a
    // frequency no age can be worked out, so the answer is false.
    struct Case {
        const char* what;
        int64_t beat;
        int64_t frequency;
        bool stopped;
    } cases[] = {
        {"just beat", now - f / 30, f, false},
        {"just under two seconds", now - 2 * f + 1, f, false},
        {"two seconds", now - 2 * f, f, true},
        {"never beat", 0, f, true},
        {"negative", -5, f, true},
        {"written after now was read", now + 10, f, false},
        {"hostile future", INT64_MAX, f, false},
        {"no counter frequency", now - 60 * f, 0, false},
    };
    for (const auto& c : cases) {
        ChannelHeader h{};
        h.heartbeatQpc = c.beat;
        EXPECT_EQ(producer_heartbeat_stopped(h, now, c.frequency), c.stopped) << c.what;
    }
}

}  // namespace
}  // namespace qz
