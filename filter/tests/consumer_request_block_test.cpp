/*
 * Pins down the byte layout and the field rules of a consumer-request block. Instance indexes
 * count from zero; initialise_block writes the header that block_matches compares, write_request
 * stores a clamped request and marks it active, and close_request ends it only for the process id
 * that is stored. The tests read fields back from raw bytes at their offsets, so a moved field
 * shows up even when the writing and matching code still agree.
 */
#include "filter/consumer_request_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz::request {
namespace {

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

struct Block {
    alignas(8) uint8_t b[kBlockBytes];
    template <class T>
    T get(size_t at) const {
        T v;
        // Copying the bytes out lets a field of any type be read at any offset without alignment
        // or aliasing trouble.
        std::memcpy(&v, b + at, sizeof v);
        return v;
    }
};

TEST(ConsumerRequestBlock, NameUsesCappedInstanceNumber) {
    EXPECT_EQ(narrow(consumer_request_name(0)), "Local\\QZLAB.QZVCAM.Instance.1.ConsumerRequest.v3");
    EXPECT_EQ(narrow(consumer_request_name(3)), "Local\\QZLAB.QZVCAM.Instance.4.ConsumerRequest.v3");
    // The index is capped before one is added: 3 and 7 both end up as instance 4.
    EXPECT_EQ(narrow(consumer_request_name(7)), "Local\\QZLAB.QZVCAM.Instance.4.ConsumerRequest.v3");
}

TEST(ConsumerRequestBlock, WriteClampsAndMarksActive) {
    Block blk;
    // A non-zero fill exposes bytes that initialise_block leaves unwritten; byte 127 is the last
    // of the 128.
    std::memset(blk.b, 0xcc, sizeof blk.b);
    initialise_block(blk.b, 2);
    EXPECT_EQ(std::memcmp(blk.b, "QVR3", 4), 0);
    EXPECT_EQ(blk.get<uint32_t>(off::version), 3u);
    EXPECT_EQ(blk.get<uint32_t>(off::size), 128u);
    EXPECT_EQ(blk.get<uint32_t>(off::instanceIndex), 2u);
    EXPECT_EQ(blk.get<int32_t>(off::active), 0);
    EXPECT_EQ(blk.b[127], 0);
    ASSERT_TRUE(block_matches(blk.b, 2));
    EXPECT_FALSE(block_matches(blk.b, 1));

    struct Case {
        uint32_t w, h, n, d;
        uint32_t ww, wh, wn, wd;
    } cases[] = {
        {10000, 720, 60, 1, 8192, 720, 60, 1},
        {0, 0, 0, 0, 1, 1, 1, 1},
        {1920, 1080, 30000, 1001, 1920, 1080, 30000, 1001},
    };
    for (const Case& c : cases) {
        // Clamping turns a width of 10000 into 8192 and zeros into 1, so the stored denominator
        // cannot be 0.
        write_request(blk.b, clamp_request(2, 4321, c.w, c.h, c.n, c.d, 99));
        EXPECT_EQ(blk.get<uint32_t>(off::width), c.ww);
        EXPECT_EQ(blk.get<uint32_t>(off::height), c.wh);
        EXPECT_EQ(blk.get<uint32_t>(off::fpsNumerator), c.wn);
        EXPECT_EQ(blk.get<uint32_t>(off::fpsDenominator), c.wd);
        EXPECT_EQ(blk.get<uint32_t>(off::requestedFormat), 2u);
        EXPECT_EQ(blk.get<uint32_t>(off::consumerPid), 4321u);
        EXPECT_EQ(blk.get<int64_t>(off::updatedQpc), 99);
        EXPECT_EQ(blk.get<int32_t>(off::active), 1);
    }
    close_request(blk.b, 2, 1111);  // not ours: untouched
    EXPECT_EQ(blk.get<int32_t>(off::active), 1);
    close_request(blk.b, 2, 4321);
    EXPECT_EQ(blk.get<int32_t>(off::active), 0);
    EXPECT_EQ(blk.get<uint32_t>(off::consumerPid), 0u);
}

TEST(ConsumerRequestBlock, ForeignLayoutDoesNotMatch) {
    struct Case {
        size_t at;
        uint32_t value;
    } cases[] = {{off::magic, 0x33525650}, {off::version, 2}, {off::size, 64}, {off::instanceIndex, 1}};
    for (const Case& c : cases) {
        Block blk;
        initialise_block(blk.b, 0);
        // Spoils one header field per round and leaves the others valid, so each comparison in
        // block_matches is exercised alone.
        std::memcpy(blk.b + c.at, &c.value, 4);
        EXPECT_FALSE(block_matches(blk.b, 0)) << c.at;
        close_request(blk.b, 0, 0);  // never writes a foreign block
        EXPECT_EQ(blk.get<int32_t>(off::active), 0);
    }
}

}  // namespace
}  // namespace qz::request
