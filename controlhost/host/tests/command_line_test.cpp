#include "controlhost/host/command_line.h"

#include <gtest/gtest.h>

namespace qz::control {
namespace {

TEST(CommandLine, SplitsByTheRuntimeRules) {
    struct Case {
        std::u16string line;
        std::vector<std::u16string> args;
    } cases[] = {
        {u"host.exe --stdio", {u"host.exe", u"--stdio"}},
        {u"\"C:\\Program Files\\QZ\\host.exe\" --stdio", {u"C:\\Program Files\\QZ\\host.exe", u"--stdio"}},
        {u"C:\\a\\\"b c\"\\host.exe x", {u"C:\\a\\b c\\host.exe", u"x"}},  // no escapes in the program name
        {u"h  \t a\tb ", {u"h", u"a", u"b"}},
        {u"h \"a b\" c", {u"h", u"a b", u"c"}},
        {u"h a\\\\b", {u"h", u"a\\\\b"}},        // backslashes not before a quote stay
        {u"h a\\\\\"b c\"", {u"h", u"a\\b c"}},  // 2n: n backslashes and a grouping quote
        {u"h a\\\\\\\"b", {u"h", u"a\\\"b"}},    // 2n+1: n backslashes and a literal quote
        {u"h \"a\"\"b\"", {u"h", u"a\"b"}},      // a doubled quote inside a quoted part
        {u"h \"\"", {u"h", u""}},
        {u"h \"unterminated arg", {u"h", u"unterminated arg"}},
        {u"h", {u"h"}},
        {u"", {u""}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.args);
}

TEST(CommandLine, SelectsTheMode) {
    struct Case {
        std::u16string line;
        RunMode mode;
    } cases[] = {
        {u"h --stdio", RunMode::Stdio},     {u"h \"--stdio\"", RunMode::Stdio},
        {u"h --STDIO", RunMode::Invalid},   {u"h --stdio x", RunMode::Invalid},
        {u"h", RunMode::Invalid},           {u"h --admin 7b7d", RunMode::Admin},
        {u"h --admin", RunMode::Invalid},   {u"h --admin a b", RunMode::Invalid},
        {u"h x --stdio", RunMode::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_invocation(split_command_line(c.line)).mode, c.mode);
    EXPECT_EQ(parse_invocation(split_command_line(u"h --admin 7b7d")).adminRequest, u"7b7d");
}

}  // namespace
}  // namespace qz::control
