/*
 * Checks classify_header against a table of header pairs and ProducerCloseState against a short
 * run of live and close times. Each table row stands for two reads of one header. A verdict other
 * than Ignored is expected only where both reads agree and the state, pid, camera index and
 * heartbeat can be used. The close-state test feeds times in order and refreshes the state before
 * each question.
 */
#include "filter/readback/header_snapshot.h"
#include "filter/readback/producer_close_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz::readback {
namespace {

// A heartbeat of 30 ticks is 30 * 100 = 3000 ns, the value expected below of each header that is
// not ignored.
constexpr int64_t kFreq = 10000000;  // 100 ns ticks

// Zeroes the struct before filling it, so fields the helper does not set are the same in both
// reads and cannot make a pair look torn.
ChannelHeader header(ChannelState state, uint32_t pid, int64_t hbQpc, uint32_t index = 0) {
    ChannelHeader h;
    std::memset(&h, 0, sizeof h);
    h.magic = kChannelMagic;
    h.version = kChannelVersion;
    h.size = kChannelHeaderSize;
    h.formatKind = 2;
    h.state = static_cast<int32_t>(state);
    h.instanceIndex = index;
    h.producerPid = pid;
    h.heartbeatQpc = hbQpc;
    return h;
}

TEST(HeaderSnapshot, Verdicts) {
    // Stands in for the process lookup: pid 100 runs and no other does. Pid 200 therefore gives
    // Dead, while pid 0 on a live header gives Ignored and not Dead.
    auto running = [](const ChannelHeader& h) { return h.producerPid == 100; };
    struct Case {
        const char* what;
        ChannelHeader first, second;
        HeaderVerdict verdict;
    } cases[] = {
        {"closed", header(ChannelState::Closed, 0, 30), header(ChannelState::Closed, 0, 30), HeaderVerdict::Closed},
        {"live, producer runs", header(ChannelState::Live, 100, 30), header(ChannelState::Live, 100, 30),
         HeaderVerdict::Live},
        {"live, producer gone", header(ChannelState::Live, 200, 30), header(ChannelState::Live, 200, 30),
         HeaderVerdict::Dead},
        {"live without pid", header(ChannelState::Live, 0, 30), header(ChannelState::Live, 0, 30),
         HeaderVerdict::Ignored},
        {"idle", header(ChannelState::Idle, 100, 30), header(ChannelState::Idle, 100, 30), HeaderVerdict::Ignored},
        {"torn heartbeat", header(ChannelState::Live, 100, 30), header(ChannelState::Live, 100, 31),
         HeaderVerdict::Ignored},
        {"torn state", header(ChannelState::Live, 100, 30), header(ChannelState::Closed, 100, 30),
         HeaderVerdict::Ignored},
        {"other camera", header(ChannelState::Closed, 0, 30, 1), header(ChannelState::Closed, 0, 30, 1),
         HeaderVerdict::Ignored},
        {"no heartbeat", header(ChannelState::Closed, 0, 0), header(ChannelState::Closed, 0, 0),
         HeaderVerdict::Ignored},
    };
    for (auto& c : cases) {
        // Camera index 0 is asked for, so the "other camera" row with index 1 is ignored although
        // its two reads agree.
        auto r = classify_header(c.first, c.second, 0, kFreq, running);
        EXPECT_EQ(r.verdict, c.verdict) << c.what;
        // The heartbeat time is checked only for verdicts that accept the header; for Ignored the
        // test expects nothing of it.
        if (r.verdict != HeaderVerdict::Ignored) {
            EXPECT_EQ(r.heartbeatNs, 3000) << c.what;
        }
    }
    // Apart from its version this is the header of the "closed" row, so the version alone turns
    // Closed into Ignored.
    ChannelHeader bad = header(ChannelState::Closed, 0, 30);
    bad.version = 2;
    EXPECT_EQ(classify_header(bad, bad, 0, kFreq, running).verdict, HeaderVerdict::Ignored);
}

TEST(ProducerCloseState, ClosedWhileTheNewestCloseIsNotOlderThanTheNewestLive) {
    ProducerCloseState s;
    s.update_closed();
    EXPECT_FALSE(s.closed());  // nothing seen
    s.note_live(100);
    s.update_closed();
    EXPECT_FALSE(s.closed());
    // The close at 150 is later than the live note at 100, so the producer counts as closed after
    // the next update.
    s.note_closed(150);
    s.update_closed();
    EXPECT_TRUE(s.closed());
    EXPECT_EQ(s.close_ns(), 150);
    s.note_closed(120);  // values only grow
    EXPECT_EQ(s.close_ns(), 150);
    // Live at 200 is now newer than the close kept at 150, which ends the closed state.
    s.note_live(200);  // a producer came back
    s.update_closed();
    EXPECT_FALSE(s.closed());
}

}  // namespace
}  // namespace qz::readback
