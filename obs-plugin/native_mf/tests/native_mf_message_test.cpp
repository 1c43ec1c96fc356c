/*
 * Pins down the bytes, names and rules on which the two ends of the native Media Foundation path
 * must agree. hello() builds one client message and reply() has the test camera server answer it,
 * so the message tests start from a matching pair and change one thing at a time. The layout tests
 * copy a struct into raw bytes and read it at literal offsets, so a moved field fails even though
 * both ends share the same header. The remaining tests compare names, frame specs and retry delays
 * with literal values.
 */
#include "obs-plugin/native_mf/native_mf_control_block.h"
#include "obs-plugin/native_mf/native_mf_message.h"
#include "obs-plugin/native_mf/native_mf_stage.h"
#include "obs-plugin/test_camera_server/camera_server_reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace mf = qz_rivu::native_mf;

namespace {

// The two GUIDs differ in their last byte alone, 0x10 against 0x11, so a name check that compares
// less than the whole GUID would take one for the other.
constexpr mf::SessionGuid kGuid{0x0123abcd, 0x4567, 0x89ef, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};
constexpr mf::SessionGuid kOtherGuid{0x0123abcd, 0x4567, 0x89ef, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x11}};
constexpr uint32_t kServerPid = 4242;
// Must not be zero: a reply whose token is 0 is refused, as the "no token" case below shows.
constexpr uint64_t kToken = 0x1122334455667788ull;

mf::NativeMfMessage hello() { return mf::make_hello({1280, 720, 30, 1}, 77, 123456789, kGuid, 0xabcd, 3); }
// Answers a hello built anew with the same constants, so it also matches a hello() that a test has
// made for itself.
mf::NativeMfMessage reply() { return camera_server::make_reply(hello(), kServerPid, kToken, kGuid); }

TEST(NativeMfNames, BaseIsTheGuidAsLowerCaseHexWithoutSeparators) {
    // The fields print at full width in order: 0123abcd keeps its leading zero, then come 4567,
    // 89ef and the eight single bytes, 32 digits in all.
    const std::wstring base = L"Global\\QZLAB.QZVCAM.NativeMF.Input.1.0123abcd456789effedcba9876543210";
    EXPECT_EQ(mf::session_base_name(kGuid), base);
    EXPECT_EQ(mf::control_block_name(kGuid), base + L".Control");
    EXPECT_EQ(mf::ring_texture_name(kGuid, 2), base + L".Texture.2");
    // Both trailing numbers are decimal. The last one needs more than 32 bits and is too large for
    // a double to hold exactly, so a narrowed value would change the name.
    EXPECT_EQ(mf::stop_event_name(kGuid, 77, 133000000000000001ull), base + L".Stop.77.133000000000000001");
}

TEST(NativeMfNames, AFieldNeedsItsNulWithinIt) {
    uint16_t field[mf::kNameUnits];
    // kNameUnits includes the terminator, so the longest name that fits has kNameUnits - 1
    // characters.
    EXPECT_TRUE(mf::set_message_name(field, std::wstring(mf::kNameUnits - 1, L'a')));
    EXPECT_EQ(mf::message_name(field)->size(), mf::kNameUnits - 1);
    // One character more leaves no room for the NUL. The refused call must also clear the field,
    // or the name from the first call would still be readable.
    EXPECT_FALSE(mf::set_message_name(field, std::wstring(mf::kNameUnits, L'a')));
    EXPECT_EQ(mf::message_name(field), std::wstring());  // left zero
    // With no terminator in the field the answer is nullopt, which is distinct from the empty
    // string of a zeroed field.
    for (uint16_t& u : field) u = 'x';
    EXPECT_EQ(mf::message_name(field), std::nullopt);
}

// The two answers are independent. 1920x1080 at 120 fps is valid but not wanted, while 8193x16 at
// 30 fps is wanted, being small and slow enough, yet not valid. The rate is compared as a
// fraction: 60000/1001 is about 59.94 and passes, 60001/1000 is 60.001 and does not.
TEST(NativeMfSpec, ValidityAndWhenAnOutputOffersItsFrames) {
    struct Case {
        bool rgb32;
        uint32_t mask;
        mf::MediaFoundationSpec spec;
        bool valid;
        bool wanted;
    } const cases[] = {
        {true, 1, {1280, 720, 30, 1}, true, true},
        {true, 0b11, {3840, 2160, 60, 1}, true, true},     // 8294400 pixels exactly
        {true, 1, {3840, 2161, 30, 1}, true, false},       // one row more
        {true, 1, {1920, 1080, 120, 1}, true, false},      // above 60 fps
        {true, 1, {1920, 1080, 60000, 1001}, true, true},  // 59.94
        {true, 1, {1920, 1080, 60001, 1000}, true, false},
        {false, 1, {1280, 720, 30, 1}, true, false},    // YUY2
        {true, 0b10, {1280, 720, 30, 1}, true, false},  // camera 1 not included
        {true, 1, {15, 720, 30, 1}, false, false},
        {true, 1, {8193, 16, 30, 1}, false, true},  // start refuses these
        {true, 1, {1280, 720, 0, 1}, false, true},
        {true, 1, {1280, 720, 30, 0}, false, false},
        {true, 1, {1280, 720, 1, 2}, false, true},
        {true, 1, {1280, 720, 241, 1}, false, false},
    };
    for (const Case& c : cases) {
        // Names the failing row. Three rows share 1280x720@30/1 and differ only in rgb32 or mask,
        // which the trace does not show.
        SCOPED_TRACE(std::to_string(c.spec.width) + "x" + std::to_string(c.spec.height) + "@" +
                     std::to_string(c.spec.fpsNumerator) + "/" + std::to_string(c.spec.fpsDenominator));
        EXPECT_EQ(mf::spec_valid(c.spec), c.valid);
        EXPECT_EQ(mf::media_foundation_wanted(c.rgb32, c.mask, c.spec), c.wanted);
    }
}

TEST(NativeMfMessage, HelloLayoutOnTheWire) {
    const mf::NativeMfMessage h = hello();
    uint8_t b[mf::kMessageBytes];
    std::memcpy(b, &h, sizeof b);
    // Copies the four bytes out because reading the byte array through a uint32_t pointer would
    // break the aliasing rules. The value is in the machine's own byte order.
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    EXPECT_EQ(std::memcmp(b, "QMF1", 4), 0);
    EXPECT_EQ(u32(4), 2u);
    EXPECT_EQ(u32(8), 1368u);
    EXPECT_EQ(u32(12), 1u);
    EXPECT_EQ(u32(16), 1u);
    EXPECT_EQ(u32(20), 77u);
    EXPECT_EQ(u32(24), 123456789u);
    EXPECT_EQ(u32(32) | u32(36), 0u);  // no token
    // The GUID fills bytes 40 to 55, which is why the width follows at 56.
    EXPECT_EQ(u32(40), kGuid.data1);
    EXPECT_EQ(u32(56), 1280u);
    EXPECT_EQ(u32(60), 720u);
    EXPECT_EQ(u32(64), 30u);
    EXPECT_EQ(u32(68), 1u);
    EXPECT_EQ(u32(72), 0xabcdu);
    EXPECT_EQ(u32(76), 3u);
    // Past the adapter, whose high part ends at byte 79, a hello carries nothing. ASSERT stops at
    // the first stray byte instead of reporting each one.
    for (size_t at = 80; at < mf::kMessageBytes; ++at) ASSERT_EQ(b[at], 0) << at;
}

// The goodbye is the server's reply byte for byte but for the kind at 12.
TEST(NativeMfMessage, GoodbyeIsTheReplyWithKindThree) {
    const mf::NativeMfMessage r = reply();
    const mf::NativeMfMessage g = mf::make_goodbye(r);
    uint8_t rb[mf::kMessageBytes], gb[mf::kMessageBytes];
    std::memcpy(rb, &r, sizeof rb);
    std::memcpy(gb, &g, sizeof gb);
    uint32_t kind;
    std::memcpy(&kind, gb + 12, 4);
    EXPECT_EQ(kind, 3u);
    // The two compares leave out just bytes 12 to 15, so the token, the spec and the names must
    // all survive in the goodbye.
    EXPECT_EQ(std::memcmp(rb, gb, 12), 0);
    EXPECT_EQ(std::memcmp(rb + 16, gb + 16, mf::kMessageBytes - 16), 0);
}

TEST(NativeMfMessage, RepliesAcceptedAndRefused) {
    const mf::NativeMfMessage h = hello();
    // The unedited reply has to pass first. Otherwise the cases below could be refused for a
    // reason other than their own edit.
    ASSERT_EQ(mf::refuse_reply(reply(), h, kServerPid), std::nullopt);

    using Edit = std::function<void(mf::NativeMfMessage&)>;
    struct Case {
        const char* what;
        Edit edit;
        mf::NativeMfStage stage;
        int32_t result;
    } const cases[] = {
        {"magic", [](auto& r) { r.magic[3] = '2'; }, mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"version", [](auto& r) { r.version = 1; }, mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"size", [](auto& r) { r.size = 1367; }, mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"kind hello", [](auto& r) { r.kind = 1; }, mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"input 2", [](auto& r) { r.inputNumber = 2; }, mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"no token", [](auto& r) { r.sessionToken = 0; }, mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"rate", [](auto& r) { r.fpsDenominator = 0; }, mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"other pid", [](auto& r) { r.processId = kServerPid + 1; }, mf::NativeMfStage::ReplyRefused,
         mf::result::kNotVerified},
        {"other adapter", [](auto& r) { r.adapterLuidHigh = 4; }, mf::NativeMfStage::ReplyRefused,
         mf::result::kNotVerified},
        {"other size", [](auto& r) { r.width = 1920; }, mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"texture of another GUID",
         [](auto& r) { mf::set_message_name(r.textureNames[1], mf::ring_texture_name(kOtherGuid, 1)); },
         mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"control of another GUID",
         [](auto& r) { mf::set_message_name(r.controlName, mf::control_block_name(kOtherGuid)); },
         mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"name without NUL", [](auto& r) { std::memset(r.textureNames[2], 'a', sizeof r.textureNames[2]); },
         mf::NativeMfStage::ReplyRefused, mf::result::kNotVerified},
        {"server failure, detail 7",
         [](auto& r) {
             // A failing status reports the server's own error: detail 7 becomes stage 607, that
             // is 600 + 7, and the status is passed on as the result.
             r.status = static_cast<int32_t>(0x80004005);
             r.detail = 7;
         },
         static_cast<mf::NativeMfStage>(607), static_cast<int32_t>(0x80004005)},
        {"server failure, detail 150",
         [](auto& r) {
             // A detail of 150 gives no stage of its own, so the stage falls back to ReplyRefused,
             // but the server's status still comes through as the result.
             r.status = static_cast<int32_t>(0x80004005);
             r.detail = 150;
         },
         mf::NativeMfStage::ReplyRefused, static_cast<int32_t>(0x80004005)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh reply each time, so that one case's edit cannot cause the next one's refusal.
        mf::NativeMfMessage r = reply();
        c.edit(r);
        const std::optional<mf::Refusal> refusal = mf::refuse_reply(r, h, kServerPid);
        // ASSERT, because the lines below dereference the optional. A failure here ends the test,
        // and the later cases do not run.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(mf::stage_number(refusal->stage), mf::stage_number(c.stage));
        EXPECT_EQ(refusal->result, c.result);
    }
}

TEST(NativeMfControlBlock, HeadCheckedAndSlotsStamped) {
    mf::NativeMfControlBlock b = camera_server::make_control_block(kToken);
    EXPECT_TRUE(mf::check_control_block(b, kToken));
    EXPECT_FALSE(mf::check_control_block(b, kToken + 1));
    // The unary plus turns each lambda into a plain function pointer. Without it the four lambdas
    // have four different types and the braced list has no common one.
    for (auto edit :
         {+[](mf::NativeMfControlBlock& c) { c.magic[0] = 'X'; }, +[](mf::NativeMfControlBlock& c) { c.version = 3; },
          +[](mf::NativeMfControlBlock& c) { c.size = 255; }, +[](mf::NativeMfControlBlock& c) { c.slotCount = 2; }}) {
        mf::NativeMfControlBlock c = b;
        edit(c);
        EXPECT_FALSE(mf::check_control_block(c, kToken));
    }
    // The call takes the timestamp before the sequence, but in memory the sequence comes first.
    // Slots start at byte 64 and are 64 bytes apart, so slot 2 has its sequence at 192 and its
    // timestamp at 200.
    mf::stamp_slot(b, 2, 5000, 9);
    uint8_t bytes[mf::kControlBlockBytes];
    std::memcpy(bytes, &b, sizeof bytes);
    uint64_t sequence, timestamp;
    std::memcpy(&sequence, bytes + 64 + 64 * 2, 8);
    std::memcpy(&timestamp, bytes + 72 + 64 * 2, 8);
    EXPECT_EQ(sequence, 9u);
    EXPECT_EQ(timestamp, 5000u);
}

TEST(NativeMfRetry, RefusalsBackOffNoServerDoesNot) {
    // The delay doubles with each refusal from 200 ms up to 200 * 32 = 6400 at five. The count of
    // 1000 checks that the cap holds where plain doubling would overflow.
    EXPECT_EQ(mf::retry_delay_ms(0), 200u);
    EXPECT_EQ(mf::retry_delay_ms(1), 400u);
    EXPECT_EQ(mf::retry_delay_ms(3), 1600u);
    EXPECT_EQ(mf::retry_delay_ms(5), 6400u);
    EXPECT_EQ(mf::retry_delay_ms(1000), 6400u);
}

}  // namespace
