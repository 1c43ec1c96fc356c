/*
 * Tests the channel header reader and its helper functions against valid, damaged and random
 * headers. Most reader tests start from one valid header, change it, copy it into a heap block of
 * the exact header size and hand that block to the reader. The heartbeat and magic tests use the
 * struct directly, and the clock conversion is checked on plain numbers.
 */
#include "channel/channel_header.h"
#include "channel/channel_header_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace qz {
namespace {

// The baseline has format 2 and instance 1, the values the tests pass as the expected ones, so a
// case that changes one field is refused for that field alone.
ChannelHeader live_header() {
    ChannelHeader h{};
    h.magic = kChannelMagic;
    h.version = kChannelVersion;
    h.size = kChannelHeaderSize;
    h.formatKind = 2;
    h.state = 1;
    h.instanceIndex = 1;
    h.producerPid = 1234;
    h.width = 1280;
    h.height = 720;
    h.sharedHandle = 0x40001234u;
    std::strcpy(h.producerName, "OBS");
    return h;
}

// The reader gets a heap block of exactly 320 bytes, so that any read
// beyond it is an ASan error.
std::unique_ptr<unsigned char[]> exact_block(const ChannelHeader& h) {
    auto block = std::make_unique<unsigned char[]>(kChannelHeaderSize);
    std::memcpy(block.get(), &h, kChannelHeaderSize);
    return block;
}

TEST(ChannelHeader, MagicIsTheFourBytesQvc3) {
    // Comparing bytes, not the integer, pins the magic to offset 0 and its order in memory.
    ChannelHeader h = live_header();
    EXPECT_EQ(0, std::memcmp(&h, "QVC3", 4));
}

TEST(ChannelHeader, QpcToNanosecondsIsExact) {
    EXPECT_EQ(qpc_to_ns(10'000'000, 10'000'000), 1'000'000'000);
    // The fraction is dropped: 1e9 / 3 gives 333333333.
    EXPECT_EQ(qpc_to_ns(1, 3), 333333333);
    // Large counts do not overflow: a year of a 10 MHz counter.
    const int64_t year = 365LL * 24 * 3600 * 10'000'000;
    // The year is about 3.15e14 ticks, and multiplying that by 1e9 first would pass the int64_t
    // limit of about 9.2e18. The extra 7 ticks of 100 ns must still show up as 700.
    EXPECT_EQ(qpc_to_ns(year + 7, 10'000'000), 365LL * 24 * 3600 * 1'000'000'000 + 700);
    // A zero frequency gives 0 instead of a division by zero.
    EXPECT_EQ(qpc_to_ns(5, 0), 0);
}

TEST(ChannelHeaderReader, CorruptedHeadersGiveNoFrame) {
    struct Case {
        const char* what;
        std::function<void(ChannelHeader&)> corrupt;
        HeaderFault fault;
    };
    // The zeroed block is wrong in several fields at once, so it also pins that the magic is
    // reported ahead of the others. "other format" and "other camera" hold values that are valid
    // in themselves and fail only because the caller asked for format 2 and instance 1.
    const Case cases[] = {
        {"wrong magic", [](ChannelHeader& h) { h.magic = 0x32435651u; }, HeaderFault::Magic},
        {"zeroed block", [](ChannelHeader& h) { h = ChannelHeader{}; }, HeaderFault::Magic},
        {"version 2", [](ChannelHeader& h) { h.version = 2; }, HeaderFault::Version},
        {"size 4096", [](ChannelHeader& h) { h.size = 4096; }, HeaderFault::Size},
        {"size 0", [](ChannelHeader& h) { h.size = 0; }, HeaderFault::Size},
        {"format 0", [](ChannelHeader& h) { h.formatKind = 0; }, HeaderFault::Format},
        {"format 4", [](ChannelHeader& h) { h.formatKind = 4; }, HeaderFault::Format},
        {"other format", [](ChannelHeader& h) { h.formatKind = 1; }, HeaderFault::Format},
        {"state -1", [](ChannelHeader& h) { h.state = -1; }, HeaderFault::State},
        {"state 3", [](ChannelHeader& h) { h.state = 3; }, HeaderFault::State},
        {"instance 4", [](ChannelHeader& h) { h.instanceIndex = 4; }, HeaderFault::Instance},
        {"other camera", [](ChannelHeader& h) { h.instanceIndex = 0; }, HeaderFault::Instance},
        {"instance max", [](ChannelHeader& h) { h.instanceIndex = 0xFFFFFFFFu; }, HeaderFault::Instance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelHeader h = live_header();
        c.corrupt(h);
        auto block = exact_block(h);
        // The three entry points must agree: the check names the fault, the read returns nothing,
        // and the frame test says no.
        EXPECT_EQ(check_channel_header(copy_channel_header(block.get()), 2, 1), c.fault);
        EXPECT_FALSE(read_channel_header(block.get(), 2, 1).has_value());
        EXPECT_FALSE(header_carries_frames(copy_channel_header(block.get()), 2, 1));
    }
    EXPECT_FALSE(read_channel_header(nullptr).has_value());
}

TEST(ChannelHeaderReader, FramesNeedLiveStateHandleAndAcceptableSize) {
    struct Case {
        const char* what;
        std::function<void(ChannelHeader&)> change;
        bool frames;
    };
    // Each of these headers is still well formed, so reading succeeds and only the frame test
    // tells them apart. 8194 is even, which leaves the size limit as the reason for refusal; 721
    // and 1281 are in range and fail for being odd.
    const Case cases[] = {
        {"live", [](ChannelHeader&) {}, true},
        {"idle", [](ChannelHeader& h) { h.state = 0; }, false},
        {"closed", [](ChannelHeader& h) { h.state = 2; }, false},
        {"no texture", [](ChannelHeader& h) { h.sharedHandle = 0; }, false},
        {"width 15", [](ChannelHeader& h) { h.width = 15; }, false},
        {"height 8194", [](ChannelHeader& h) { h.height = 8194; }, false},
        {"8192 square", [](ChannelHeader& h) { h.width = h.height = 8192; }, true},
        {"huge width", [](ChannelHeader& h) { h.width = 0xFFFFFFFFu; }, false},
        {"odd NV12 height", [](ChannelHeader& h) { h.height = 721; }, false},
        {"odd NV12 width", [](ChannelHeader& h) { h.width = 1281; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelHeader h = live_header();
        c.change(h);
        auto block = exact_block(h);
        auto copy = read_channel_header(block.get(), 2, 1);
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(header_carries_frames(*copy, 2, 1), c.frames);
    }
    EXPECT_TRUE(channel_frame_size_valid(3, 640, 481));  // YUY2: only the width must be even
    EXPECT_FALSE(channel_frame_size_valid(3, 641, 480));
    EXPECT_TRUE(channel_frame_size_valid(1, 641, 481));  // RGB32: any size in range
}

TEST(ChannelHeaderReader, ProducerNameIsAlwaysTerminated) {
    ChannelHeader h = live_header();
    // Fills the whole array, leaving no terminator in the source; the copy must give up its last
    // character for one.
    std::memset(h.producerName, 'A', sizeof(h.producerName));
    auto block = exact_block(h);
    ChannelHeader copy = copy_channel_header(block.get());
    EXPECT_EQ(std::strlen(copy.producerName), sizeof(copy.producerName) - 1);
}

TEST(ChannelHeaderReader, RandomBlocksNeverFault) {
    // Mutations of a valid header plus fully random blocks: the reader must
    // neither fault nor accept codes outside their ranges.
    std::mt19937_64 rng(20261221);
    // The fixed seed makes each run produce the same blocks, so a failure can be repeated.
    const ChannelHeader base = live_header();
    int accepted = 0;
    for (int round = 0; round < 200000; ++round) {
        auto block = exact_block(base);
        if (round % 16 == 0) {
            for (uint32_t i = 0; i < kChannelHeaderSize; ++i) block[i] = static_cast<unsigned char>(rng());
        } else {
            // One to four bytes are overwritten. Positions may repeat and a new byte may equal the
            // old one, so some blocks stay valid.
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f) block[rng() % kChannelHeaderSize] = static_cast<unsigned char>(rng());
        }
        // No expected format or instance is passed here, so any value within the ranges asserted
        // below may come back.
        auto copy = read_channel_header(block.get());
        if (!copy) continue;
        ++accepted;
        ASSERT_TRUE(header_identity_valid(*copy));
        ASSERT_GE(copy->formatKind, 1u);
        ASSERT_LE(copy->formatKind, 3u);
        ASSERT_GE(copy->state, 0);
        ASSERT_LE(copy->state, 2);
        ASSERT_LT(copy->instanceIndex, kMaxInstances);
        ASSERT_EQ(copy->producerName[31], '\0');
        (void)header_carries_frames(*copy, copy->formatKind, copy->instanceIndex);
        (void)header_receiver_present(*copy, static_cast<int64_t>(rng() >> 1), static_cast<int64_t>(rng() >> 40));
    }
    // Keeps the loop from passing emptily: a reader that refused every block would skip all the
    // assertions above.
    EXPECT_GT(accepted, 1000);
}

TEST(ChannelHeaderReader, ReceiverPresentWithinTwoSeconds) {
    // With 10,000,000 ticks a second, the two-second window is 20,000,000 ticks.
    const int64_t f = 10'000'000, now = 500 * f;
    ChannelHeader h = live_header();
    // The limit is strict: a beat 19,999,999 ticks old counts, one exactly 20,000,000 old does
    // not. A beat ahead of now counts as present, and INT64_MAX checks that this holds where
    // adding the window to the beat would overflow. Zero or negative consumers mean no receiver,
    // however fresh the beat.
    struct Case {
        int32_t consumers;
        int64_t beat;
        bool present;
    } cases[] = {
        {1, now - f, true}, {1, now - 2 * f + 1, true}, {1, now - 2 * f, false}, {0, now, false},      {1, 0, false},
        {1, -5, false},     {1, now + 10, true},        {-1, now, false},        {1, INT64_MAX, true},
    };
    for (const auto& c : cases) {
        // The header is shared by all cases, so both fields are set each time and nothing carries
        // over.
        h.consumers = c.consumers;
        h.consumerHeartbeatQpc = c.beat;
        EXPECT_EQ(header_receiver_present(h, now, f), c.present) << c.consumers << " " << c.beat;
    }
}

}  // namespace
}  // namespace qz
