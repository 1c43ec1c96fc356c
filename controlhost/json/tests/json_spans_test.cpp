/*
 * Runs array_member_elements over a table of documents and compares the spans with the elements
 * exactly as they were written, inner spacing and escapes included.
 */
#include "controlhost/json/json_spans.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::control {
namespace {

using Texts = std::vector<std::string_view>;

TEST(JsonSpans, TheElementsOfAnArrayMemberAsWritten) {
    struct Case {
        const char* what;
        std::string json;
        // An empty list and nullopt are different answers: the member is an empty array, or there
        // is no array to take elements from.
        std::optional<Texts> want;
    } cases[] = {
        {"objects and scalars, spaced as written",
         "{ \"instances\" : [ {\"a\": [1, {\"b\":\"]\"}]} ,7,\n \"x\\\"]\" ] }",
         Texts{"{\"a\": [1, {\"b\":\"]\"}]}", "7", "\"x\\\"]\""}},
        {"empty", R"({"instances":[]})", Texts{}},
        {"after other members", R"({"version":{"instances":[1]},"instances":[true,null]})", Texts{"true", "null"}},
        {"the last of a repeated member", R"({"instances":[1],"instances":[2,3]})", Texts{"2", "3"}},
        {"the key written with an escape", R"({"\u0069nstances":[-1.5e3]})", Texts{"-1.5e3"}},
        {"no such member", R"({"other":[1]})", std::nullopt},
        {"not an array", R"({"instances":{"0":1}})", std::nullopt},
        {"a repeated member that is no array last", R"({"instances":[1],"instances":2})", std::nullopt},
        {"no object", "[1,2]", std::nullopt},
    };
    // The returned views point into c.json, which lives as long as the table.
    for (const Case& c : cases) EXPECT_EQ(array_member_elements(c.json, "instances"), c.want) << c.what;
}

}  // namespace
}  // namespace qz::control
