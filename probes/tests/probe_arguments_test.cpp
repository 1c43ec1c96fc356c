/*
 * Calls the probes' argument parsers directly, without starting a program, and checks which forms
 * they accept. A refused form is an empty optional. The process id rules are tested alone first,
 * then as part of the idle probe's full argument list.
 */
#include "probes/probe_arguments.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Flags must match exactly, in case, order and number: a trailing blank, a shortened flag or a
// repeated "--reserved" is refused.
TEST(ProbeArguments, UpdateGateForms) {
    struct Case {
        std::vector<std::wstring> args;
        std::optional<GateMode> want;
    } cases[] = {
        {{L"--check-update-admission"}, GateMode::Take},
        {{L"--check-update-admission", L"--reserved"}, GateMode::Reserved},
        {{}, std::nullopt},
        {{L"--reserved"}, std::nullopt},
        {{L"--reserved", L"--check-update-admission"}, std::nullopt},
        {{L"--CHECK-UPDATE-ADMISSION"}, std::nullopt},
        {{L"--check-update-admission", L"--RESERVED"}, std::nullopt},
        {{L"--check-update-admission", L"--reserved", L"--reserved"}, std::nullopt},
        {{L"--check-update-admission "}, std::nullopt},
        {{L"--check"}, std::nullopt},
        {{L""}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_update_gate_arguments(c.args), c.want) << c.args.size();
}

// Leading zeros are allowed, so "007" is 7. 4294967295 is the largest value that fits; one more
// must be refused, not wrapped to 0. The long row of nines exceeds 64 bits too, which catches a
// range check made after a wider sum has already wrapped.
TEST(ProbeArguments, ProcessIdIsPlainDecimalOf32Bits) {
    struct Case {
        const wchar_t* text;
        std::optional<uint32_t> want;
    } cases[] = {
        {L"0", 0u},
        {L"1234", 1234u},
        {L"007", 7u},
        {L"4294967295", 4294967295u},
        {L"4294967296", std::nullopt},
        {L"99999999999999999999999", std::nullopt},
        {L"", std::nullopt},
        {L"-1", std::nullopt},
        {L"+5", std::nullopt},
        {L" 5", std::nullopt},
        {L"5 ", std::nullopt},
        {L"12x", std::nullopt},
        {L"0x10", std::nullopt},
        {L"\x0661", std::nullopt},  // Arabic-Indic digit one
    };
    for (const auto& c : cases) {
        const std::wstring text(c.text);
        // The message narrows wide characters byte by byte, so U+0661 would print as "a" (0x61).
        EXPECT_EQ(parse_process_id(text), c.want) << std::string(text.begin(), text.end());
    }
}

TEST(ProbeArguments, IdleProbeForms) {
    const auto parse = [](std::vector<std::wstring> a) { return parse_idle_probe_arguments(a); };
    auto plain = parse({L"42"});
    // ASSERT rather than EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pid, 42u);
    EXPECT_FALSE(plain->reserved);
    auto reserved = parse({L"42", L"--reserved"});
    ASSERT_TRUE(reserved);
    EXPECT_TRUE(reserved->reserved);
    EXPECT_FALSE(parse({}));
    EXPECT_FALSE(parse({L"--reserved"}));
    EXPECT_FALSE(parse({L"--reserved", L"42"}));
    EXPECT_FALSE(parse({L"42", L"--RESERVED"}));
    EXPECT_FALSE(parse({L"42", L"--reserved", L"x"}));
    EXPECT_FALSE(parse({L"12x"}));
    EXPECT_FALSE(parse({L""}));
}

}  // namespace
}  // namespace qz
