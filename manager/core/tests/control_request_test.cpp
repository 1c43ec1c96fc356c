/*
 * Checks which requests control_request_refusal turns away and with which text, how their size is
 * measured, and how the owner keys are stamped. The size and owner tests also go through
 * serialize_request, so they pin the exact bytes it produces.
 */
#include "manager/core/control_request.h"

#include "manager/core/control_texts.h"

#include <gtest/gtest.h>

namespace qz::manager {
namespace {

Json parse(const std::string& text) { return control::parse_json(text, control::BomRule::Refuse)->value; }

struct Case {
    const char* request;  // JSON text; "" for no request at all
    const char* refusal;  // nullptr: sent
};

// The rows fix three rules: op is matched by exact case, sync, snapshot and pick need no slot, and
// enable needs an integer slot from 0 to 3. The number 1.0 is refused although its value is whole,
// because its JSON type is not integer.
TEST(ControlRequest, RefusesWhatTheControlHostMustNotSee) {
    const Case cases[] = {
        {"", kRequestTooLargeText},
        {"null", kRequestTooLargeText},
        {"[]", kRequestTooLargeText},
        {R"("snapshot")", kRequestTooLargeText},
        {"{}", kMissingOpText},
        {R"({"op":5})", kMissingOpText},
        {R"({"op":"reboot"})", kUnsupportedOpText},
        {R"({"op":"Snapshot"})", kUnsupportedOpText},
        {R"({"op":"snapshot"})", nullptr},
        {R"({"op":"sync"})", nullptr},
        {R"({"op":"pick","folder":true,"initial":""})", nullptr},
        {R"({"op":"enable"})", kBadSlotText},
        {R"({"op":"enable","slot":4})", kBadSlotText},
        {R"({"op":"enable","slot":-1})", kBadSlotText},
        {R"({"op":"enable","slot":1.5})", kBadSlotText},
        {R"({"op":"enable","slot":1.0})", kBadSlotText},
        {R"({"op":"enable","slot":"1"})", kBadSlotText},
        {R"({"op":"start","slot":3})", nullptr},
        {R"({"op":"transform","slot":0})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // An empty text is not valid JSON and must not reach parse; the default value is only a
        // placeholder, as a null pointer is passed for that row.
        const Json request = *c.request ? parse(c.request) : Json();
        const auto refusal = control_request_refusal(*c.request ? &request : nullptr);
        if (c.refusal)
            EXPECT_EQ(refusal, std::string(c.refusal));
        else
            EXPECT_FALSE(refusal);
    }
}

TEST(ControlRequest, SizeLimitCountsTheUnescapedUtf8Bytes) {
    // {"op":"sync","p":"…"} at exactly 60000 bytes passes, one more does not.
    const std::string frame = R"({"op":"sync","p":""})";
    for (const size_t total : {size_t{60000}, size_t{60001}}) {
        Json request = parse(frame);
        // "栖" is three bytes in UTF-8 and must count as three, not as \uXXXX.
        const size_t fill = total - frame.size();
        // The frame is 20 bytes, so a total of 60000 leaves 59980 to fill: one 'x' and 19993
        // three-byte characters. For 60001 it is two 'x' and the same 19993.
        std::string text(fill % 3, 'x');
        for (size_t k = 0; k < fill / 3; ++k) text += "栖";
        request["p"] = text;
        // Guards the arithmetic above; if the characters were escaped, the size would differ and
        // the limit check would prove nothing.
        ASSERT_EQ(serialize_request(request)->size(), total);
        const auto refusal = control_request_refusal(&request);
        if (total == 60000)
            EXPECT_FALSE(refusal);
        else
            EXPECT_EQ(refusal, std::string(kRequestTooLargeText));
    }
}

// Existing keys are overwritten whatever their type or value, here a string and a negative number;
// 0x1234 is written as decimal 4660.
TEST(ControlRequest, OwnerKeysAreReplaced) {
    Json request = parse(R"({"op":"pick","owner":"evil","ownerPid":-1})");
    stamp_owner(request, 0x1234, 77);
    EXPECT_EQ(*serialize_request(request), R"({"op":"pick","owner":4660,"ownerPid":77})");
}

}  // namespace
}  // namespace qz::manager
