#include "channel/shared_readback_block.h"

#include "channel/object_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

namespace qz {
namespace {

constexpr int64_t kFrequency = 10'000'000;
constexpr int64_t kNow = 500 * kFrequency;
constexpr uint32_t kPid = 4242;
constexpr int64_t kKey = 123456789;
constexpr int64_t kEpoch = 400 * kFrequency;

SharedReadbackBlock written(uint32_t mask = 0x9) {
    SharedReadbackBlock b{};
    write_readback_block(b, {kPid, mask, kKey, kEpoch});
    return b;
}

// The camera's RGB32 header as the plug-in's session leaves it.
ChannelHeader plugin_header(uint32_t index) {
    ChannelHeader h{};
    h.magic = kChannelMagic;
    h.version = kChannelVersion;
    h.size = kChannelHeaderSize;
    h.formatKind = static_cast<uint32_t>(ChannelFormat::RGB32);
    h.state = static_cast<int32_t>(ChannelState::Live);
    h.instanceIndex = index;
    h.producerKind = static_cast<uint32_t>(ProducerKind::Plugin);
    h.activeTransport = static_cast<uint32_t>(ChannelFormat::RGB32);
    h.producerPid = kPid;
    h.epochQpc = kEpoch;
    h.heartbeatQpc = kNow - kFrequency / 30;
    return h;
}

// Writes and invalidations end even, two above the start rounded up to
// even: an odd start is a writer that died between its two steps.
TEST(SharedReadbackBlock, WritesAndInvalidationsEndEven) {
    struct Case {
        uint32_t start, afterWrite, afterInvalidate;
    } cases[] = {{0, 2, 4}, {6, 8, 10}, {7, 10, 12}, {0xFFFFFFFDu, 0, 2}};
    for (const Case& c : cases) {
        SharedReadbackBlock b{};
        b.sequence = c.start;
        write_readback_block(b, {kPid, 0x3, kKey, kEpoch});
        EXPECT_EQ(b.sequence, c.afterWrite) << c.start;
        EXPECT_EQ(b.magic, kReadbackBlockMagic);
        EXPECT_EQ(b.producerPid, kPid);
        EXPECT_EQ(b.targetMask, 0x3u);
        EXPECT_EQ(b.groupKey, kKey);
        EXPECT_EQ(b.epochQpc, kEpoch);
        invalidate_readback_block(b);
        EXPECT_EQ(b.sequence, c.afterInvalidate) << c.start;
        EXPECT_EQ(b.magic, 0u);
        // Invalidating what was left odd rounds it too.
        b.sequence = c.start | 1u;
        invalidate_readback_block(b);
        EXPECT_EQ(b.sequence % 2, 0u) << c.start;
    }
}

TEST(SharedReadbackBlock, BytesAsReadersSeeThem) {
    SharedReadbackBlock b = written(0x9);
    uint8_t bytes[kReadbackBlockSize];
    std::memcpy(bytes, &b, sizeof bytes);
    EXPECT_EQ(std::memcmp(bytes + 4, "SRG1", 4), 0);
    const uint8_t mask[4] = {0x09, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes + 12, mask, 4), 0);
}

TEST(SharedReadbackBlock, AnOddSequenceGivesNoCopy) {
    SharedReadbackBlock b = written();
    EXPECT_TRUE(read_readback_block(&b));
    b.sequence += 1;
    EXPECT_FALSE(read_readback_block(&b));
    EXPECT_FALSE(read_readback_block(nullptr));
}

// A reader racing a writer that rewrites the block all the time gets only
// copies of one write each (every field carries the same number), or none.
TEST(SharedReadbackBlock, CopiesAreNeverTorn) {
    SharedReadbackBlock b{};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t k = 1; !done.load(); ++k) {
            write_readback_block(b, {k, k, int64_t{k} << 32 | k, -int64_t{k}});
            if (k % 7 == 0) invalidate_readback_block(b);
        }
    });
    uint64_t copies = 0, refused = 0;
    for (int i = 0; i < 200000; ++i) {
        const auto c = read_readback_block(&b);
        if (!c) {
            ++refused;
            continue;
        }
        ++copies;
        ASSERT_EQ(c->sequence % 2, 0u);
        if (c->magic == 0 || c->producerPid == 0) continue;  // invalidated, or not yet written
        ASSERT_EQ(c->targetMask, c->producerPid);
        ASSERT_EQ(c->groupKey, int64_t{c->producerPid} << 32 | c->producerPid);
        ASSERT_EQ(c->epochQpc, -int64_t{c->producerPid});
    }
    done = true;
    writer.join();
    EXPECT_GT(copies, 0u);
    RecordProperty("refused", static_cast<int>(refused));
}

TEST(SharedReadbackBlock, TheBlockChecks) {
    struct Case {
        const char* name;
        void (*change)(SharedReadbackBlock&);
        uint32_t index;
        bool announces;
    } cases[] = {
        {"cameras 1 and 4, camera 1", [](SharedReadbackBlock&) {}, 0, true},
        {"cameras 1 and 4, camera 4", [](SharedReadbackBlock&) {}, 3, true},
        {"not in the mask", [](SharedReadbackBlock&) {}, 1, false},
        {"index beyond the cameras", [](SharedReadbackBlock& b) { b.targetMask = 0xF; }, 4, false},
        {"one camera", [](SharedReadbackBlock& b) { b.targetMask = 0x1; }, 0, false},
        {"mask of 16 or more", [](SharedReadbackBlock& b) { b.targetMask = 0x11; }, 0, false},
        {"invalidated", [](SharedReadbackBlock& b) { b.magic = 0; }, 0, false},
        {"other magic", [](SharedReadbackBlock& b) { b.magic = 0x32475253u; }, 0, false},
        {"key 0", [](SharedReadbackBlock& b) { b.groupKey = 0; }, 0, false},
        {"negative key", [](SharedReadbackBlock& b) { b.groupKey = -5; }, 0, true},
        {"pid 0", [](SharedReadbackBlock& b) { b.producerPid = 0; }, 0, false},
    };
    for (const Case& c : cases) {
        SharedReadbackBlock b = written();
        c.change(b);
        EXPECT_EQ(readback_block_announces(b, c.index), c.announces) << c.name;
    }
}

TEST(SharedReadbackBlock, TheHeaderChecks) {
    struct Case {
        const char* name;
        void (*change)(ChannelHeader&);
        int64_t now;
        bool matches;
    } cases[] = {
        {"the session's header", [](ChannelHeader&) {}, kNow, true},
        {"heartbeat just now", [](ChannelHeader& h) { h.heartbeatQpc = kNow; }, kNow, true},
        {"heartbeat 2 s old", [](ChannelHeader& h) { h.heartbeatQpc = kNow - 2 * kFrequency; }, kNow, true},
        {"heartbeat older than 2 s", [](ChannelHeader& h) { h.heartbeatQpc = kNow - 2 * kFrequency - 1; }, kNow, false},
        {"heartbeat in the future", [](ChannelHeader& h) { h.heartbeatQpc = kNow + 1; }, kNow, false},
        {"no heartbeat", [](ChannelHeader& h) { h.heartbeatQpc = 0; }, kNow, false},
        {"another epoch (an earlier session)", [](ChannelHeader& h) { h.epochQpc = kEpoch - 1; }, kNow, false},
        {"another producer", [](ChannelHeader& h) { h.producerPid = kPid + 1; }, kNow, false},
        {"the file input", [](ChannelHeader& h) { h.producerKind = 255; }, kNow, false},
        {"NV12 published", [](ChannelHeader& h) { h.activeTransport = 2; }, kNow, false},
        {"another camera", [](ChannelHeader& h) { h.instanceIndex = 1; }, kNow, false},
        {"bad magic", [](ChannelHeader& h) { h.magic = 0; }, kNow, false},
        {"version 2", [](ChannelHeader& h) { h.version = 2; }, kNow, false},
        {"size 256", [](ChannelHeader& h) { h.size = 256; }, kNow, false},
        // A follower camera's header: Live without a texture, still the session's.
        {"follower without texture", [](ChannelHeader& h) { h.sharedHandle = 0; }, kNow, true},
    };
    const SharedReadbackBlock b = written();
    for (const Case& c : cases) {
        ChannelHeader h = plugin_header(0);
        c.change(h);
        EXPECT_EQ(readback_header_matches(h, b, 0, c.now, kFrequency), c.matches) << c.name;
    }
    EXPECT_FALSE(readback_header_matches(plugin_header(0), b, 0, kNow, 0)) << "no counter frequency";
}

TEST(SharedReadbackBlock, TheGroupsName) {
    const SharedReadbackBlock b = written(0x3);
    EXPECT_EQ(readback_group_of(b, plugin_header(1), 1, kNow, kFrequency), readback_group_name(kPid, kKey));
    EXPECT_EQ(readback_group_of(b, plugin_header(1), 0, kNow, kFrequency), L"") << "header of another camera";
    EXPECT_EQ(readback_group_of(b, plugin_header(2), 2, kNow, kFrequency), L"") << "camera outside the mask";
}

// Random blocks (half of them with the right magic) never name a group
// the checks would refuse, whatever their bytes.
TEST(SharedReadbackBlock, RandomBytesNameNoUnannouncedGroup) {
    std::mt19937 rng(33);
    for (int i = 0; i < 20000; ++i) {
        uint8_t bytes[kReadbackBlockSize];
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(rng());
        if (i % 2) std::memcpy(bytes + 4, "SRG1", 4);
        if (i % 4 == 1) std::memset(bytes + 13, 0, 3);  // masks below 256
        const uint32_t index = rng() % 4;
        const auto copy = read_readback_block(bytes);
        if (!copy) continue;
        ChannelHeader h = plugin_header(index);
        h.producerPid = copy->producerPid;
        h.epochQpc = copy->epochQpc;
        const std::wstring name = readback_group_of(*copy, h, index, kNow, kFrequency);
        if (name.empty()) continue;
        EXPECT_LT(copy->targetMask, 16u);
        EXPECT_TRUE(copy->targetMask >> index & 1u);
        EXPECT_NE(copy->groupKey, 0);
        EXPECT_EQ(name, readback_group_name(copy->producerPid, copy->groupKey));
    }
}

}  // namespace
}  // namespace qz
