/*
 * Tests the request block in ordinary memory, without a shared mapping. One test takes a single
 * block through initialising, three writes and closing; the other damages one header field at a
 * time and expects the block to be refused. Fields are copied out as raw bytes, so the checks
 * cover the layout as well as the values.
 */
#include "filter/demand/consumer_request_block.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace qz::request {
namespace {

// A block in ordinary memory, read back by byte offset.
struct Block {
    ConsumerRequestBlock block;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(&block); }
    template <class T>
    T get(size_t at) {
        // Copying the bytes allows any trivially copyable type to be read at any offset, without
        // alignment or aliasing trouble.
        T v;
        std::memcpy(&v, bytes() + at, sizeof v);
        return v;
    }
};

TEST(ConsumerRequestBlock, WriteClampsAndMarksActive) {
    Block blk;
    // The 0xcc filling makes bytes that initialise_block fails to clear visible, such as the last
    // one, checked below.
    std::memset(blk.bytes(), 0xcc, kBlockBytes);
    initialise_block(blk.block, 2);
    // The low byte of 0x33525651 comes first in memory: 51 56 52 33, the text QVR3.
    EXPECT_EQ(std::memcmp(blk.bytes(), "QVR3", 4), 0);
    EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, version)), 3u);
    EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, size)), 128u);
    EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, instanceIndex)), 2u);
    EXPECT_EQ(blk.get<int32_t>(offsetof(ConsumerRequestBlock, active)), 0);
    EXPECT_EQ(blk.bytes()[127], 0);
    ASSERT_TRUE(block_matches(blk.block, 2));
    EXPECT_FALSE(block_matches(blk.block, 1));

    // The first four values go in and the last four are expected back: a width above the limit,
    // all zeros raised to 1, and a request that passes unchanged.
    struct Case {
        uint32_t w, h, n, d;
        uint32_t ww, wh, wn, wd;
    } cases[] = {
        {10000, 720, 60, 1, 8192, 720, 60, 1},
        {0, 0, 0, 0, 1, 1, 1, 1},
        {1920, 1080, 30000, 1001, 1920, 1080, 30000, 1001},
    };
    // All rows write to the same block, so from the second row on this also tests updating a
    // request that is already active.
    for (const Case& c : cases) {
        write_request(blk.block, clamp_request(ChannelFormat::NV12, 4321, c.w, c.h, c.n, c.d, 99));
        EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, width)), c.ww);
        EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, height)), c.wh);
        EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, fpsNumerator)), c.wn);
        EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, fpsDenominator)), c.wd);
        EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, requestedFormat)), 2u);
        EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, consumerPid)), 4321u);
        EXPECT_EQ(blk.get<int64_t>(offsetof(ConsumerRequestBlock, updatedQpc)), 99);
        EXPECT_EQ(blk.get<int32_t>(offsetof(ConsumerRequestBlock, active)), 1);
    }
    close_request(blk.block, 2, 1111);  // not ours: untouched
    EXPECT_EQ(blk.get<int32_t>(offsetof(ConsumerRequestBlock, active)), 1);
    close_request(blk.block, 2, 4321);
    EXPECT_EQ(blk.get<int32_t>(offsetof(ConsumerRequestBlock, active)), 0);
    EXPECT_EQ(blk.get<uint32_t>(offsetof(ConsumerRequestBlock, consumerPid)), 0u);
}

TEST(ConsumerRequestBlock, ForeignLayoutDoesNotMatch) {
    // Each row spoils one field of a good header: a magic one too low, an earlier version, half
    // the size, or another index.
    struct Case {
        size_t at;
        uint32_t value;
    } cases[] = {{offsetof(ConsumerRequestBlock, magic), 0x33525650},
                 {offsetof(ConsumerRequestBlock, version), 2},
                 {offsetof(ConsumerRequestBlock, size), 64},
                 {offsetof(ConsumerRequestBlock, instanceIndex), 1}};
    for (const Case& c : cases) {
        Block blk;
        initialise_block(blk.block, 0);
        std::memcpy(blk.bytes() + c.at, &c.value, 4);
        EXPECT_FALSE(block_matches(blk.block, 0)) << c.at;
        // Pid 0 equals the zeroed consumerPid, so the header check alone makes this call return
        // early.
        close_request(blk.block, 0, 0);  // never writes a foreign block
        EXPECT_EQ(blk.get<int32_t>(offsetof(ConsumerRequestBlock, active)), 0);
    }
}

}  // namespace
}  // namespace qz::request
