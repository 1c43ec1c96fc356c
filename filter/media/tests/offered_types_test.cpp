// The pin's offered list, default format and active-format choice.
#include "filter/media/offered_types.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

using S = SubtypeCode;

// The expected entries of one subtype when the producer adds nothing new, in the order of
// FixedOutputSizes.
std::vector<OfferedType> fixed_entries(S code) {
    std::vector<OfferedType> out;
    for (const OutputGeometry& g : FixedOutputSizes) {
        out.push_back({code, int32_t(g.width), int32_t(g.height), frame_interval(g.fpsNumerator, g.fpsDenominator)});
    }
    return out;
}

// first + count must not exceed the number of entries, as the iterators are not checked.
std::vector<OfferedType> slice(const OfferedTypeList& list, size_t first, size_t count) {
    return {list.entries.begin() + first, list.entries.begin() + first + count};
}

// Sends an entry through both halves: it must build a type, and the parser must accept that type.
// A builder and a parser that disagree would show up here.
bool parses(const OfferedType& e) {
    const auto info = make_video_type_info(e.subtype, e.width, e.height, e.avgTimePerFrame);
    return info && parse_video_media_type(video_media_type_fields(*info, info->vih)).has_value();
}

TEST(OfferedTypes, WithoutProducerEachFormatOffersTheTwelveFixedSizes) {
    const OfferedTypeList list = build_offered_types(ProducerGeometries{}, S::RGB32);
    // Four subtypes with 12 entries each. The default producer geometry equals the first fixed
    // size, so it adds no thirteenth entry.
    ASSERT_EQ(list.entries.size(), 48u);
    EXPECT_EQ(slice(list, 0, 12), fixed_entries(S::RGB32));
    EXPECT_EQ(slice(list, 12, 12), fixed_entries(S::ARGB32));
    EXPECT_EQ(slice(list, 24, 12), fixed_entries(S::YUY2));
    EXPECT_EQ(slice(list, 36, 12), fixed_entries(S::NV12));
    EXPECT_EQ(list.defaultFormat, (OfferedType{S::RGB32, 1920, 1080, 166666}));
}

TEST(OfferedTypes, LiveYuy2ProducerComesFirstWithoutDuplicate) {
    ProducerGeometries p;
    p.yuy2 = {1280, 720, 30, 1};
    const OfferedTypeList list = build_offered_types(p, S::YUY2);
    ASSERT_EQ(list.entries.size(), 48u);
    EXPECT_EQ(list.entries[0], (OfferedType{S::YUY2, 1280, 720, 333333}));
    std::vector<OfferedType> rest = fixed_entries(S::YUY2);
    // The producer's geometry equals the fixed entry at index 3, so that entry moves to the front
    // and the count stays 12.
    rest.erase(rest.begin() + 3);  // the fixed 1280 × 720 30/1
    EXPECT_EQ(slice(list, 1, 11), rest);
    EXPECT_EQ(list.entries[12].subtype, S::NV12);
    EXPECT_EQ(list.entries[24].subtype, S::RGB32);
    EXPECT_EQ(list.entries[36].subtype, S::ARGB32);
    EXPECT_EQ(list.defaultFormat, (OfferedType{S::YUY2, 1280, 720, 333333}));
    EXPECT_EQ(list.defaultGeometry.fpsNumerator, 30u);
}

TEST(OfferedTypes, NewProducerSizeAddsAThirteenthEntry) {
    ProducerGeometries p;
    p.rgb32 = p.nv12 = p.yuy2 = {1365, 767, 25, 1};
    const OfferedTypeList list = build_offered_types(p, S::NV12);
    // NV12 and YUY2 cannot use an odd size and fall back to 1920 × 1080 60/1.
    EXPECT_EQ(slice(list, 0, 12), fixed_entries(S::NV12));
    EXPECT_EQ(slice(list, 12, 12), fixed_entries(S::YUY2));
    // The odd size is new for the two 32-bit formats, which get 13 entries each, 50 in total.
    // ARGB32 therefore starts at 24 + 13 = 37.
    ASSERT_EQ(list.entries.size(), 24u + 13 + 13);
    // 25 frames per second give 10^7 / 25 = 400000 units.
    EXPECT_EQ(list.entries[24], (OfferedType{S::RGB32, 1365, 767, 400000}));
    EXPECT_EQ(list.entries[37], (OfferedType{S::ARGB32, 1365, 767, 400000}));
    EXPECT_EQ(list.defaultFormat, (OfferedType{S::NV12, 1920, 1080, 166666}));
}

// A producer rate whose frame interval lies outside 1..10^9 would give a
// default format that no check accepts; the format's geometry falls back.
TEST(OfferedTypes, UnusableProducerRateKeepsADefaultFormat) {
    // 1/1000 gives 10^10 units, above the limit, and 4000000000/1 rounds down to 0. The rate 0/1
    // needs its own check: frame_interval turns it into 10000000, which is within the range.
    const OutputGeometry bad_rates[] = {
        {1280, 720, 1, 1000},            // 1000 s per frame
        {1280, 720, 4'000'000'000u, 1},  // interval 0
        {1280, 720, 0, 1},
        {1280, 720, 30, 0},
        {0, 720, 30, 1},
    };
    for (S active : {S::RGB32, S::NV12, S::YUY2}) {
        for (const OutputGeometry& g : bad_rates) {
            SCOPED_TRACE(testing::Message() << int(active) << " " << g.fpsNumerator << "/" << g.fpsDenominator);
            ProducerGeometries p;
            p.rgb32 = p.nv12 = p.yuy2 = g;
            const OfferedTypeList list = build_offered_types(p, active);
            EXPECT_EQ(list.defaultFormat, (OfferedType{active, 1920, 1080, 166666}));
            EXPECT_TRUE(parses(list.defaultFormat));
            EXPECT_EQ(list.entries.size(), 48u);
        }
    }
}

TEST(OfferedTypes, EveryEntryParses) {
    ProducerGeometries p;
    // A fractional rate with an odd size: 10^7 × 1001 / 60000 is rounded down to 166833.
    p.rgb32 = {1365, 767, 60000, 1001};
    p.nv12 = {1280, 720, 50, 1};
    p.yuy2 = {640, 480, 24, 1};
    for (S active : {S::RGB32, S::NV12, S::YUY2}) {
        for (const OfferedType& e : build_offered_types(p, active).entries) {
            EXPECT_TRUE(parses(e)) << int(e.subtype) << " " << e.width << "x" << e.height;
        }
    }
}

TEST(OfferedTypes, ActiveSubtypeFromTheHeaders) {
    const HeaderFacts none{};
    // State 1 with a running producer and the header's own format makes it live. The transport
    // repeats the format number.
    auto live = [](uint32_t format) { return HeaderFacts{true, true, format, 1, format, true}; };
    auto stale = [](uint32_t format, int32_t state, uint32_t transport, bool running) {
        return HeaderFacts{true, true, format, state, transport, running};
    };
    // The kind no longer fits the YUY2 slot, so step 1 skips this header. Step 2 does not look at
    // the kind and still follows transport 3.
    HeaderFacts wrong_kind = live(3);
    wrong_kind.formatKind = 1;
    // Transport 3 would give YUY2 if the invalid identity were ignored, so the expected RGB32
    // proves that the header is skipped.
    HeaderFacts foreign = stale(1, 2, 3, true);
    foreign.identityValid = false;

    struct Case {
        const char* what;
        HeaderFacts rgb32, nv12, yuy2;
        S expected;
    };
    // The stale cases use states 0 and 2 to show that step 2 ignores the state. A producer that is
    // not running fails both steps, even with state 1. The unmapped case also names transport 3,
    // so reading it would give YUY2.
    const Case cases[] = {
        {"no header", none, none, none, S::RGB32},
        {"live YUY2", none, none, live(3), S::YUY2},
        {"live YUY2 before live NV12", none, live(2), live(3), S::YUY2},
        {"live NV12 before live RGB32", live(1), live(2), none, S::NV12},
        {"live RGB32", live(1), none, none, S::RGB32},
        {"YUY2 header of another format is not live", none, none, wrong_kind, S::YUY2},  // step 2: transport 3
        {"dead producer", none, none, stale(3, 1, 3, false), S::RGB32},
        {"RGB32 header names transport NV12", stale(1, 0, 2, true), none, none, S::NV12},
        {"RGB32 transport checked before NV12's", stale(1, 2, 3, true), stale(2, 2, 2, true), none, S::YUY2},
        {"transport 0 is skipped", stale(1, 0, 0, true), stale(2, 0, 2, true), none, S::NV12},
        {"foreign header is skipped", foreign, none, none, S::RGB32},
        {"unmapped header is skipped", HeaderFacts{false, true, 1, 1, 3, true}, none, none, S::RGB32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_active_subtype(c.rgb32, c.nv12, c.yuy2), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace qz
