/*
 * Exercises the relay's shared-memory layout inside ordinary vectors, so no real mapping or second
 * process is involved. The fixture computes a geometry, lays a RelayImage over zeroed words and
 * initialises it; the tests then act as writer and readers with made-up pids and tick values.
 * Normal operation is checked first: slot choice, freshness and the reader table. The later tests
 * damage the header or hand over unfit memory, and expect slot numbers that stay in range and
 * copies that stay inside the buffer.
 */
#include "filter/relay/relay_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace qz::relay {
namespace {

// The size limit is inclusive: kMaxFrameBytes passes and one byte more is refused. A 1x1 frame of
// that size passes too, because the byte count is not compared with the dimensions.
TEST(RelayGeometry, ConfigureChecks) {
    struct Case {
        uint32_t w, h;
        uint64_t bytes;
        bool group, ok;
    } cases[] = {
        {0, 1, 4, false, false},
        {1, 0, 4, false, false},
        {1, 1, 0, false, false},
        {1, 1, kMaxFrameBytes + 1, false, false},
        {1, 1, kMaxFrameBytes, true, true},
        {1920, 1080, 1920ull * 1080 * 4, false, true},
    };
    for (const Case& c : cases) {
        RelayGeometry g;
        EXPECT_EQ(make_geometry(2, ChannelFormat::RGB32, c.w, c.h, c.bytes, c.group, g), c.ok)
            << c.w << "x" << c.h << " " << c.bytes;
    }
    // Both calls ask for instance 2, but the group geometry stores 0, so members with different
    // instance numbers still agree on one header. The 96 bytes after the camera header are three
    // slots of 32 bytes.
    RelayGeometry cam, grp;
    ASSERT_TRUE(make_geometry(2, ChannelFormat::RGB32, 4, 2, 32, false, cam));
    ASSERT_TRUE(make_geometry(2, ChannelFormat::RGB32, 4, 2, 32, true, grp));
    EXPECT_EQ(cam.instanceIndex, 2u);
    EXPECT_EQ(cam.headerBytes, 2368u);
    EXPECT_EQ(cam.readerCapacity, 32u);
    EXPECT_EQ(grp.instanceIndex, 0u);
    EXPECT_EQ(grp.headerBytes, 8512u);
    EXPECT_EQ(grp.readerCapacity, 128u);
    EXPECT_EQ(cam.mapping_bytes(), 2368u + 96u);
}

// A relay mapping in ordinary memory: 4x2 RGB32 frames of 32 bytes.
class RelayImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(make_geometry(1, ChannelFormat::RGB32, 4, 2, 32, false, g));
        // Words of uint64_t give the 8-byte alignment that the RelayImage constructor insists on.
        // For 2464 mapping bytes this makes 308 words plus one spare, all zero, which initialise()
        // relies on for the fields it does not write.
        mem.assign((g.mapping_bytes() + 7) / 8 + 1, 0);
        img = RelayImage(bytes(), g.mapping_bytes(), g);
        ASSERT_TRUE(img.usable());
        img.initialise();
    }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(mem.data()); }
    template <class T>
    void poke(size_t at, T v) {
        std::memcpy(bytes() + at, &v, sizeof v);
    }
    // A writer registered at tick `now` that publishes one frame of value `fill`.
    uint64_t publish(uint8_t fill, int64_t ts, uint64_t now) {
        // Only the first publish registers the writer. Later calls reuse gen, so a test that
        // advances the generation itself makes earlier slots look like another writer's.
        if (img.writer_pid() == 0) {
            gen = img.next_writer_generation();
            img.set_writer_pid(4242);
        }
        img.set_last_write_tick(now);
        // The order matters: pick a slot no reader holds, fill it, and only then publish, since
        // publishing is what points readers at the bytes.
        int32_t k = img.choose_write_slot();
        EXPECT_GE(k, 0);
        std::memset(img.frame(k), fill, g.frameBytes);
        return img.publish_slot(k, ts, now, gen);
    }

    RelayGeometry g;
    std::vector<uint64_t> mem;
    RelayImage img;
    uint64_t gen = 0;
};

TEST_F(RelayImageTest, InitialisedHeaderMatchesAndHasNoFrame) {
    EXPECT_EQ(img.magic(), kMagic);
    EXPECT_EQ(std::memcmp(bytes(), "QRB2", 4), 0);
    EXPECT_TRUE(img.matches());
    EXPECT_EQ(img.latest_slot(), -1);
    for (uint32_t r = 0; r < g.readerCapacity; ++r) EXPECT_EQ(img.reader_held_slot(r), -1);
    ReadPlan plan;
    EXPECT_FALSE(img.plan_read(true, 0, 5000, plan));
    // With latestSlot at -1 no slot is excluded, so the lowest one is chosen.
    EXPECT_EQ(img.choose_write_slot(), 0);
}

// Uses up the three slots one at a time: 0 is the latest, then readers hold 1 and 2, which leaves
// the writer nothing until one record is freed.
TEST_F(RelayImageTest, WriterAvoidsLatestAndHeldSlots) {
    publish(1, 10, 5000);  // slot 0 latest
    EXPECT_EQ(img.choose_write_slot(), 1);
    img.claim_reader(0, 77, 0);
    img.set_held_slot(0, 1);
    EXPECT_EQ(img.choose_write_slot(), 2);
    img.claim_reader(1, 78, 0);
    img.set_held_slot(1, 2);
    EXPECT_EQ(img.choose_write_slot(), -1);  // frame dropped
    img.free_reader(1);                      // a freed record holds nothing
    EXPECT_EQ(img.choose_write_slot(), 2);
}

// The frame has timestamp 1000 and write tick 5000. Reading at tick 5500 finds it 500 ms old and
// fresh, while tick 6001 makes it 1001 ms old and past the limit.
TEST_F(RelayImageTest, ReadPlanFreshnessAndCloseTime) {
    uint64_t seq = publish(7, 1000, 5000);
    ReadPlan plan;
    ASSERT_TRUE(img.plan_read(false, 0, 5500, plan));
    EXPECT_EQ(plan.sequence, seq);
    EXPECT_EQ(plan.timestamp, 1000);
    EXPECT_FALSE(plan.stale);
    std::vector<uint8_t> out(32);
    ASSERT_TRUE(img.copy_frame(plan.slot, out.data(), out.size()));
    EXPECT_EQ(out[31], 7);
    // The destination size must equal the frame size exactly; 31 bytes for a 32-byte frame is
    // refused instead of giving a partial copy.
    EXPECT_FALSE(img.copy_frame(plan.slot, out.data(), 31));

    struct Case {
        const char* what;
        int64_t minTs;
        uint64_t now;
        bool acceptStale, ok, stale;
    } cases[] = {
        {"older than 1 s", 0, 6001, false, false, false},
        {"older than 1 s, stale accepted", 0, 6001, true, true, true},
        {"not newer than close", 1000, 5500, true, false, false},
        {"newer than close", 999, 5500, false, true, false},
    };
    // A minTs of 0 switches the timestamp check off. Otherwise the frame must be strictly newer,
    // so 1000 against 1000 fails even when stale frames are accepted, and 999 passes.
    for (const Case& c : cases) {
        ReadPlan p;
        EXPECT_EQ(img.plan_read(c.acceptStale, c.minTs, c.now, p), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(p.stale, c.stale) << c.what;
        }
    }
    // The frame is still only 500 ms old here, so the refusal comes from the missing writer pid
    // alone.
    img.set_writer_pid(0);  // writer closed
    EXPECT_FALSE(img.plan_read(false, 0, 5500, plan));
    img.set_writer_pid(4242);
    img.next_writer_generation();  // a new writer: old slots are not fresh
    EXPECT_FALSE(img.plan_read(false, 0, 5500, plan));
    // The slot still carries the earlier generation, so it can be read only as a stale frame.
    ASSERT_TRUE(img.plan_read(true, 0, 5500, plan));
    EXPECT_TRUE(plan.stale);
}

// The last sweep tick starts at 0 in zeroed memory, so the call at 5000 runs. At 5999 only 999 ms
// have passed and the call is skipped; at 6000 it runs again.
TEST_F(RelayImageTest, SweepRunsOncePerSecondAndFreesDeadRecords) {
    img.claim_reader(0, 100, 11);
    img.claim_reader(1, 200, 22);
    img.set_held_slot(1, 2);
    auto keep = [](uint32_t pid, int64_t) { return pid == 100; };
    EXPECT_TRUE(img.sweep_readers(5000, keep));
    EXPECT_EQ(img.reader_pid(0), 100u);
    EXPECT_EQ(img.reader_pid(1), 0u);
    EXPECT_EQ(img.reader_held_slot(1), -1);
    EXPECT_EQ(img.find_free_reader(), 1);
    img.claim_reader(1, 300, 0);
    // This callback would free every record, so pid 300 surviving shows that the callback had no
    // effect within the interval.
    EXPECT_FALSE(img.sweep_readers(5999, [](uint32_t, int64_t) { return false; }));
    EXPECT_EQ(img.reader_pid(1), 300u);
    EXPECT_TRUE(img.sweep_readers(6000, [](uint32_t, int64_t) { return false; }));
    EXPECT_EQ(img.find_free_reader(), 0);
}

TEST_F(RelayImageTest, AllRecordsTakenLeavesNoneFree) {
    for (uint32_t r = 0; r < g.readerCapacity; ++r) img.claim_reader(r, 1000 + r, 0);
    EXPECT_EQ(img.find_free_reader(), -1);
    img.claim_reader(g.readerCapacity, 1, 0);  // outside the table: ignored
    EXPECT_EQ(img.reader_pid(g.readerCapacity), 0u);
}

// Header fields another process might leave behind; none may lead to a
// copy outside the mapping, and layout changes must make the relay unusable.
constexpr size_t kFirstReader = sizeof(RelayHeader);

// The last column separates two kinds of damage. Fields that describe the layout must make
// matches() fail, while latestSlot and heldSlot change in normal use, so matches() ignores them
// and they are range-checked where they are used.
TEST_F(RelayImageTest, CorruptedHeaderFields) {
    publish(3, 10, 5000);
    struct Case {
        const char* what;
        size_t at;
        uint64_t value;
        size_t width;
        bool stillMatches;
    } cases[] = {
        {"magic", offsetof(RelayHeader, magic), 0x32425250, 4, false},
        {"version", offsetof(RelayHeader, version), 1, 4, false},
        {"headerBytes", offsetof(RelayHeader, headerBytes), 8512, 4, false},
        {"instance", offsetof(RelayHeader, instanceIndex), 3, 4, false},
        {"format", offsetof(RelayHeader, format), 2, 4, false},
        {"width", offsetof(RelayHeader, width), 1920, 4, false},
        {"height", offsetof(RelayHeader, height), 0, 4, false},
        {"frameBytes huge", offsetof(RelayHeader, frameBytes), ~0ull, 8, false},
        {"latestSlot 3", offsetof(RelayHeader, latestSlot), 3, 4, true},
        {"latestSlot -2", offsetof(RelayHeader, latestSlot), static_cast<uint32_t>(-2), 4, true},
        {"latestSlot INT_MIN", offsetof(RelayHeader, latestSlot), static_cast<uint32_t>(INT_MIN), 4, true},
        {"heldSlot 7", kFirstReader + offsetof(RelayReader, heldSlot), 7, 4, true},
        {"heldSlot -5", kFirstReader + offsetof(RelayReader, heldSlot), static_cast<uint32_t>(-5), 4, true},
    };
    // The snapshot is taken after a publish, so each case starts from a header with a readable
    // frame and carries nothing over from the case before.
    std::vector<uint8_t> saved(bytes(), bytes() + g.headerBytes);
    std::vector<uint8_t> out(g.frameBytes);
    for (const Case& c : cases) {
        std::memcpy(bytes(), saved.data(), saved.size());
        // Without a non-zero pid, choose_write_slot() would skip record 0 and the bad heldSlot
        // values would go untested.
        poke<uint32_t>(kFirstReader + offsetof(RelayReader, pid), 99);
        if (c.width == 4)
            poke<uint32_t>(c.at, static_cast<uint32_t>(c.value));
        else
            poke<uint64_t>(c.at, c.value);
        EXPECT_EQ(img.matches(), c.stillMatches) << c.what;
        ReadPlan plan;
        // plan_read() does not call matches(), so it can succeed on a header whose layout fields
        // are wrong. The copy must still work, because its size and position come from the
        // geometry and not from the header.
        if (img.plan_read(true, 0, 5100, plan)) {
            EXPECT_TRUE(plan.slot >= 0 && plan.slot < kSlotCount) << c.what;
            EXPECT_TRUE(img.copy_frame(plan.slot, out.data(), out.size())) << c.what;
        }
        int32_t k = img.choose_write_slot();
        EXPECT_TRUE(k >= -1 && k < kSlotCount) << c.what;
        if (k >= 0) std::memset(img.frame(k), 0, g.frameBytes);
    }
}

// Covers three unfit mappings: one byte too short, shifted off 8-byte alignment, and null with a
// large claimed size. Each must turn every operation into a harmless refusal.
TEST(RelayImage, TruncatedOrMisalignedMappingIsNotUsed) {
    RelayGeometry g;
    ASSERT_TRUE(make_geometry(0, ChannelFormat::RGB32, 4, 2, 32, false, g));
    // The extra words keep base + 1 plus the full mapping size inside the vector, so alignment is
    // the only thing wrong with that image.
    std::vector<uint64_t> mem(g.mapping_bytes() / 8 + 2, 0);
    auto* base = reinterpret_cast<uint8_t*>(mem.data());
    RelayImage shortImg(base, g.mapping_bytes() - 1, g);
    RelayImage misaligned(base + 1, g.mapping_bytes(), g);
    RelayImage none(nullptr, 1 << 20, g);
    std::vector<uint8_t> out(32);
    for (RelayImage* img : {&shortImg, &misaligned, &none}) {
        EXPECT_FALSE(img->usable());
        img->initialise();
        EXPECT_FALSE(img->matches());
        ReadPlan plan;
        EXPECT_FALSE(img->plan_read(true, 0, 1, plan));
        EXPECT_EQ(img->frame(0), nullptr);
        EXPECT_FALSE(img->copy_frame(0, out.data(), out.size()));
        EXPECT_EQ(img->choose_write_slot(), -1);
        EXPECT_EQ(img->find_free_reader(), -1);
    }
    EXPECT_EQ(mem[0], 0u);  // nothing was written
}

// Random garbage in the header of a relay, read and written through every
// operation: only ever in-range slots and copies inside the mapping (ASan).
TEST_F(RelayImageTest, RandomHeaderGarbageNeverEscapesTheMapping) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937_64 rng(12345);
    std::vector<uint8_t> out(g.frameBytes);
    for (int round = 0; round < 3000; ++round) {
        // Each round damages 1 to 64 bytes, all below headerBytes, and the damage builds up over
        // rounds until a reset.
        const size_t count = 1 + rng() % 64;
        for (size_t i = 0; i < count; ++i) {
            // Mostly the hot fields, sometimes anywhere in the header.
            size_t at = (rng() % 4 == 0) ? rng() % g.headerBytes : (rng() % 400);
            bytes()[at] = static_cast<uint8_t>(rng());
        }
        const uint64_t now = 5000 + rng() % 3000;
        img.matches();
        ReadPlan plan;
        // The plan itself may be refused, but once it is granted its slot must be copyable.
        if (img.plan_read(rng() & 1, static_cast<int64_t>(rng() % 50), now, plan)) {
            ASSERT_TRUE(img.copy_frame(plan.slot, out.data(), out.size()));
        }
        // Keeping or freeing at random leaves some records with garbage held slots for
        // choose_write_slot() to cope with.
        img.sweep_readers(now, [&](uint32_t, int64_t) { return (rng() & 1) != 0; });
        int32_t r = img.find_free_reader();
        if (r >= 0) img.claim_reader(static_cast<uint32_t>(r), 5, 6);
        int32_t k = img.choose_write_slot();
        ASSERT_TRUE(k >= -1 && k < kSlotCount);
        if (k >= 0) {
            std::memset(img.frame(k), round & 0xff, g.frameBytes);
            img.publish_slot(k, round, now, img.writer_generation());
        }
        // About one round in fifty starts over from a valid header, so that the run does not stay
        // in heavily damaged states. The header is zeroed first because initialise() leaves pids,
        // ticks and counters as they are.
        if (rng() % 50 == 0) {
            std::memset(bytes(), 0, g.headerBytes);
            img.initialise();
        }
    }
}

}  // namespace
}  // namespace qz::relay
