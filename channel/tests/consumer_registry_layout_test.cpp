/*
 * Builds registry blocks in plain heap memory and checks the code that formats, fills and reads
 * them, without a shared mapping or a second process. A test starts from a block set up by
 * prepare_consumer_registry or from raw bytes, changes slots or header words, and reads back
 * through functions that take a pointer and a size. Those readers must judge size and header
 * before they touch an entry, since the block may come from a foreign writer.
 */
#include "channel/consumer_registry_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace qz {
namespace {

// A heap image of exactly `size` bytes, so that ASan sees any read past it.
struct Image {
    // The trailing () zeroes the array, so a test sets just the bytes it cares about.
    explicit Image(size_t size) : size(size), bytes(new unsigned char[size]()) {}
    size_t size;
    std::unique_ptr<unsigned char[]> bytes;
    // The cast checks nothing: use it on images of kConsumerRegistryBytes, as a shorter one lacks
    // room for the last entry. Short images are filled through put_u32.
    ConsumerRegistryBlock& block() { return *reinterpret_cast<ConsumerRegistryBlock*>(bytes.get()); }
    void put_u32(size_t offset, uint32_t v) { std::memcpy(bytes.get() + offset, &v, 4); }
};

Image valid_image() {
    Image img(kConsumerRegistryBytes);
    prepare_consumer_registry(img.block());
    return img;
}

TEST(ConsumerRegistryLayout, FieldOffsetsMatchTheWireFormat) {
    Image img = valid_image();
    // Slot 1 rather than 0, so that the 272-byte stride is checked along with the 8-byte header.
    img.block().entries[1] = make_consumer_entry(0x11223344u, 0x0102030405060708ull, u"ab");
    const unsigned char* b = img.bytes.get();
    EXPECT_EQ(0, std::memcmp(b, "QZVC\x01\0\0\0", 8));
    const unsigned char* e = b + 8 + 272;
    // Little-endian pid, four zero bytes of reserved, then the 64-bit graph id at entry offset 8.
    EXPECT_EQ(0, std::memcmp(e, "\x44\x33\x22\x11\0\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01", 16));
    EXPECT_EQ(0, std::memcmp(e + 16, "a\0b\0\0\0", 6));
}

TEST(ConsumerRegistryLayout, CorruptImagesReadAsEmpty) {
    struct Case {
        const char* what;
        size_t size;
        uint32_t magic;
        uint32_t version;
    } cases[] = {
        {"bad magic", kConsumerRegistryBytes, 0x43565A52u, 1},
        {"version 0", kConsumerRegistryBytes, kConsumerRegistryMagic, 0},
        {"version 2", kConsumerRegistryBytes, kConsumerRegistryMagic, 2},
        {"one byte short", kConsumerRegistryBytes - 1, kConsumerRegistryMagic, 1},
        {"header only", 8, kConsumerRegistryMagic, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image img(c.size);
        img.put_u32(0, c.magic);
        img.put_u32(4, c.version);
        // A used entry in slot 0 wherever it fits: never read from an invalid block.
        if (c.size >= 8 + 272) {
            // Block offsets 8 and 16 are the pid and the low half of graphId in slot 0. This entry
            // would be listed if the header check were skipped.
            img.put_u32(8, 77);
            img.put_u32(16, 5);
        }
        EXPECT_FALSE(consumer_registry_valid(img.bytes.get(), img.size));
        EXPECT_TRUE(read_consumer_entries(img.bytes.get(), img.size).empty());
        EXPECT_FALSE(read_consumer_entry(img.bytes.get(), img.size, 0).has_value());
    }
    // A null pointer with a full size, then three bytes that cannot hold the magic: both must be
    // turned away before the header is read.
    EXPECT_TRUE(read_consumer_entries(nullptr, kConsumerRegistryBytes).empty());
    unsigned char tiny[3] = {'Q', 'Z', 'V'};
    EXPECT_TRUE(read_consumer_entries(tiny, sizeof tiny).empty());
}

TEST(ConsumerRegistryLayout, SlotsBeyondTheTableAreNeverRead) {
    Image img = valid_image();
    // With every slot used, an empty result can come only from the slot check, not from an unused
    // entry.
    for (auto& e : img.block().entries) e = make_consumer_entry(9, 9, u"x");
    for (uint32_t slot : {64u, 65u, 1000u, UINT32_MAX})
        EXPECT_FALSE(read_consumer_entry(img.bytes.get(), img.size, slot).has_value()) << slot;
    EXPECT_TRUE(read_consumer_entry(img.bytes.get(), img.size, 63).has_value());
    EXPECT_EQ(read_consumer_entries(img.bytes.get(), img.size).size(), 64u);
}

TEST(ConsumerRegistryLayout, EntriesNeedPidAndGraphId) {
    Image img = valid_image();
    img.block().entries[0] = make_consumer_entry(10, 0, u"no-graph.exe");
    img.block().entries[1] = make_consumer_entry(0, 5, u"no-pid.exe");
    img.block().entries[7] = make_consumer_entry(12, 34, u"obs64.exe");
    const auto records = read_consumer_entries(img.bytes.get(), img.size);
    ASSERT_EQ(records.size(), 1u);
    // The record keeps 7, its place in the table, although it is element 0 of the result.
    EXPECT_EQ(records[0], (ConsumerRecord{7, 12, 34, u"obs64.exe"}));
}

TEST(ConsumerRegistryLayout, NamesAreCutTo127Units) {
    Image img = valid_image();
    // Unterminated: all 128 units set by a foreign writer.
    ConsumerRegistryEntry& raw = img.block().entries[3];
    // Set field by field, because make_consumer_entry would terminate the name.
    raw.pid = 1;
    raw.graphId = 2;
    for (char16_t& u : raw.appName) u = u'Z';
    auto r = read_consumer_entry(img.bytes.get(), img.size, 3);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->appName, std::u16string(127, u'Z'));

    // Writer side: 130 units are stored as 127 and a NUL.
    const std::u16string long_name(130, u'\u6444');
    const ConsumerRegistryEntry e = make_consumer_entry(1, 2, long_name);
    // This conversion stops at the first NUL, so it relies on the terminator checked next.
    EXPECT_EQ(std::u16string(e.appName), long_name.substr(0, 127));
    EXPECT_EQ(e.appName[127], u'\0');
    EXPECT_EQ(e.reserved, 0u);
}

TEST(ConsumerRegistryLayout, RandomGarbageBehindAValidHeaderIsReadSafely) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        Image img(kConsumerRegistryBytes);
        for (size_t i = 0; i < img.size; ++i) img.bytes[i] = static_cast<unsigned char>(rng());
        img.put_u32(0, kConsumerRegistryMagic);
        img.put_u32(4, kConsumerRegistryVersion);
        // Random ids are hardly ever 0 and random names seldom contain a NUL, so nearly all slots
        // come back and most names reach the 127-unit cap.
        for (const ConsumerRecord& r : read_consumer_entries(img.bytes.get(), img.size)) {
            EXPECT_LT(r.slot, kConsumerRegistrySlots);
            EXPECT_LE(r.appName.size(), kConsumerAppNameMax);
            EXPECT_NE(r.pid, 0u);
            EXPECT_NE(r.graphId, 0u);
        }
    }
}

TEST(ConsumerRegistryLayout, WriterResetsForeignBlocksAndKeepsValidOnes) {
    Image foreign(kConsumerRegistryBytes);
    foreign.put_u32(0, kConsumerRegistryMagic);
    foreign.put_u32(4, 2);
    std::memset(foreign.bytes.get() + 8, 0xAB, kConsumerRegistryBytes - 8);
    EXPECT_TRUE(prepare_consumer_registry(foreign.block()));
    EXPECT_TRUE(consumer_registry_valid(foreign.bytes.get(), foreign.size));
    // Starts behind the header, which the reset rewrites. ASSERT stops at the first leftover byte
    // instead of reporting thousands.
    for (size_t i = 8; i < foreign.size; ++i) ASSERT_EQ(foreign.bytes[i], 0) << i;

    Image kept = valid_image();
    kept.block().entries[5] = make_consumer_entry(3, 4, u"a.exe");
    EXPECT_FALSE(prepare_consumer_registry(kept.block()));
    EXPECT_EQ(kept.block().entries[5].pid, 3u);
}

TEST(ConsumerRegistryLayout, FreeSlotsAndApplicationCount) {
    Image img = valid_image();
    EXPECT_EQ(first_free_consumer_slot(img.block()), 0u);
    EXPECT_EQ(distinct_consumer_pids(img.block()), 0u);
    // Slots 0, 1 and 3 are used, so 2 is the lowest free one; pids 100, 200 and 100 make two
    // applications.
    img.block().entries[0] = make_consumer_entry(100, 1, u"a");
    img.block().entries[1] = make_consumer_entry(200, 2, u"b");
    img.block().entries[3] = make_consumer_entry(100, 3, u"a");
    EXPECT_EQ(first_free_consumer_slot(img.block()), 2u);
    EXPECT_EQ(distinct_consumer_pids(img.block()), 2u);
    // s + 1 keeps slot 0 from getting pid 0. An empty name still leaves a slot used.
    for (uint32_t s = 0; s < kConsumerRegistrySlots; ++s) img.block().entries[s] = make_consumer_entry(s + 1, 1, u"");
    EXPECT_FALSE(first_free_consumer_slot(img.block()).has_value());
    EXPECT_EQ(distinct_consumer_pids(img.block()), 64u);
}

}  // namespace
}  // namespace qz
