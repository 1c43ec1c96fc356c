/*
 * Tests what parse_json accepts, what it records beside the value, and how the request field
 * readers judge the parsed members. The reader tests work on a value that parse_json produced,
 * because the distinction between 1 and 1.0 rests on the number kind the parser chose.
 */
#include "controlhost/json/json_document.h"
#include "controlhost/json/request_fields.h"

#include <gtest/gtest.h>

namespace qz::control {
namespace {

// nested(2) gives "[[]]", two containers deep.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDocument, AcceptsOneValueWithTrailingWhiteSpaceOnly) {
    struct Case {
        std::string text;
        BomRule bom;
        bool ok;
    } cases[] = {
        {"{\"op\":\"snapshot\"}\n", BomRule::Refuse, true},
        {"{\"op\":\"snapshot\"}\r\n", BomRule::Refuse, true},
        {" {\"op\":1} \t\n", BomRule::Refuse, true},
        {"{}{}", BomRule::Refuse, false},
        {"{\"op\":\"snapshot\"}{\"op\":\"snapshot\"}\n", BomRule::Refuse, false},
        {"", BomRule::Refuse, false},
        {"\n", BomRule::Refuse, false},
        {"{\"a\":\"\xFF\"}", BomRule::Refuse, false},     // invalid UTF-8
        {"{\"a\":\"\\ud800\"}", BomRule::Refuse, false},  // lone surrogate escape
        {"{\"a\":1e400}", BomRule::Refuse, false},
        {"{\"a\":1} x", BomRule::Refuse, false},
        {"\xEF\xBB\xBF{\"op\":\"snapshot\"}", BomRule::Refuse, false},
        {"\xEF\xBB\xBF{\"op\":\"snapshot\"}", BomRule::Skip, true},
        {nested(kMaxJsonDepth), BomRule::Refuse, true},
        {nested(kMaxJsonDepth + 1), BomRule::Refuse, false},
        {"{\"x\":" + nested(30000) + ",\"op\":\"stop\"}", BomRule::Refuse, false},
        {std::string(40000, '['), BomRule::Refuse, false},
    };
    for (const auto& c : cases) {
        // The text in the failure message is cut to 80 bytes, as some cases are tens of thousands
        // of brackets long.
        EXPECT_EQ(parse_json(c.text, c.bom).has_value(), c.ok) << c.text.substr(0, 80);
    }
}

TEST(JsonDocument, RecordsObjectsWithRepeatedKeys) {
    const auto doc =
        parse_json(R"({"a":1,"a":2,"c":{"d":[{"x":1,"x":2}],"e":{"y":1}},"~/k":{"z":0,"z":1}})", BomRule::Refuse);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->value["a"], 2);  // the last one is kept
    // The root repeats "a", the first element of d repeats "x", and the key "~/k" shows the
    // escaping: '~' becomes "~0" and '/' becomes "~1".
    EXPECT_EQ(doc->repeatedKeyObjects, (std::set<std::string>{"", "/c/d/0", "/~0~1k"}));
    EXPECT_FALSE(doc->has_repeated_key("/c/e"));
}

TEST(JsonDocument, KeepsValuesAndNumberKinds) {
    const auto doc =
        parse_json(R"({"s":"a\u0000b","i":-5,"u":18446744073709551615,"f":1.0,"n":null,"b":true})", BomRule::Refuse);
    ASSERT_TRUE(doc);
    // The length is given because a string built from the bare literal would end at the NUL.
    EXPECT_EQ(doc->value["s"].get<std::string>(), std::string("a\0b", 3));
    // 18446744073709551615 is 2^64 - 1, the largest integer that still fits; one more would be
    // stored as floating point.
    EXPECT_TRUE(doc->value["u"].is_number_unsigned());
    EXPECT_TRUE(doc->value["f"].is_number_float());
    EXPECT_EQ(doc->value.dump(), R"({"b":true,"f":1.0,"i":-5,"n":null,"s":"a\u0000b","u":18446744073709551615})");
}

TEST(RequestFields, ReadersQualifyValues) {
    // The result is dereferenced at once, so this text must stay valid JSON.
    const Json r = parse_json(R"({"slot":3,"neg":-1,"f":1.0,"e":1e0,"s":"3","big":9223372036854775808,
        "t":true,"name":"摄像头\ud83d\ude00","nul":"a\u0000","op33":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
                              BomRule::Refuse)
                       ->value;
    EXPECT_EQ(request_integer(r, "slot", 0, 3), 3);
    EXPECT_EQ(request_integer(r, "slot", 0, 2), std::nullopt);
    EXPECT_EQ(request_integer(r, "neg", -1, 0), -1);
    // 1.0 and 1e0 both lie within 0 to 3; they fail for the way they are written.
    EXPECT_EQ(request_integer(r, "f", 0, 3), std::nullopt);
    EXPECT_EQ(request_integer(r, "e", 0, 3), std::nullopt);
    EXPECT_EQ(request_integer(r, "s", 0, 3), std::nullopt);
    // The value is 2^63, one above INT64_MAX: it must be refused and not wrap to a negative
    // number. non_negative_integer below does accept it.
    EXPECT_EQ(request_integer(r, "big", 0, INT64_MAX), std::nullopt);
    EXPECT_EQ(request_integer(r, "missing", 0, 3), std::nullopt);
    EXPECT_EQ(request_bool(r, "t"), true);
    EXPECT_EQ(request_bool(r, "slot"), std::nullopt);
    EXPECT_EQ(request_string(r, "name", 5), "摄像头\xF0\x9F\x98\x80");  // 3 + 2 units
    // One unit short: the text is refused as a whole, not cut in the middle of the surrogate pair.
    EXPECT_EQ(request_string(r, "name", 4), std::nullopt);
    EXPECT_EQ(request_string(r, "nul", 10), std::nullopt);
    EXPECT_EQ(request_string(r, "op33", 32), std::nullopt);
    EXPECT_EQ(request_string(r, "slot", 32), std::nullopt);
    EXPECT_EQ(request_string(Json::array({"op"}), "op", 32), std::nullopt);  // not an object

    EXPECT_EQ(non_negative_integer(find_member(r, "big")), 9223372036854775808ull);
    EXPECT_EQ(non_negative_integer(find_member(r, "neg")), std::nullopt);
    EXPECT_EQ(non_negative_integer(find_member(r, "f")), std::nullopt);
    // find_member answers nullptr for a missing key, so its result can be passed on without a
    // check.
    EXPECT_EQ(non_negative_integer(nullptr), std::nullopt);
}

}  // namespace
}  // namespace qz::control
