/*
 * Checks command dispatch by name and the rules applied to two shell commands before they act. The
 * router test registers a recording handler set that answers success, so one dispatch shows both
 * which handler ran and whether its answer came back. The rule tests call prepare_control_request
 * and tray_texts_for directly, with no router between.
 */
#include "manager/core/command_router.h"

#include "manager/core/control_texts.h"
#include "manager/core/shell_commands.h"

#include <gtest/gtest.h>

namespace qz::manager {
namespace {

// The parse result is dereferenced unchecked, so a text passed here must be valid JSON.
Json parse(const std::string& text) { return control::parse_json(text, control::BomRule::Refuse)->value; }

class RecordingCommands : public ShellCommands {
public:
    std::vector<std::string> ran;
    void control(const CommandCall&, Respond r) override { done("control", r); }
    void set_ui_language(const CommandCall&, Respond r) override { done("set_ui_language", r); }
    void finish_exit(const CommandCall&, Respond r) override { done("finish_exit", r); }

private:
    // Answers before it returns, which lets the test read the result right after dispatch.
    void done(const char* name, Respond& r) {
        ran.push_back(name);
        r(CommandResult::success());
    }
};

TEST(CommandRouter, NamesAreExactAndEveryOtherGetsTheUnknownError) {
    const std::pair<const char*, const char*> cases[] = {
        {"control", "control"},
        {"set_ui_language", "set_ui_language"},
        {"finish_exit", "finish_exit"},
        {"Control", nullptr},
        {"control ", nullptr},
        {"", nullptr},
        {"software_update_check", nullptr},  // subsystem 6 registers its own
    };
    RecordingCommands commands;
    CommandRouter router;
    add_shell_commands(router, commands);
    for (const auto& [name, handler] : cases) {
        SCOPED_TRACE(name);
        // One recorder serves all rows, so the names left by the previous row must go first.
        commands.ran.clear();
        CommandResult result;
        router.dispatch(name, CommandCall{"main", Json::object()}, [&](CommandResult r) { result = std::move(r); });
        if (handler) {
            EXPECT_EQ(commands.ran, std::vector<std::string>{handler});
            EXPECT_TRUE(result.ok);
        } else {
            EXPECT_TRUE(commands.ran.empty());
            EXPECT_FALSE(result.ok);
            // The name is echoed unchanged: "control " keeps its trailing space, and an empty name
            // leaves just the prefix.
            EXPECT_EQ(result.error, std::string("Unknown command: ") + name);
        }
    }
}

// std::get throws when the variant holds the other alternative, so each line also checks whether
// the call was refused or prepared.
TEST(ShellCommandRules, ControlChecksTheWindowThenTheRequestThenTheOwner) {
    const auto prepared = [](const char* window, const char* args, std::optional<uint64_t> owner) {
        return prepare_control_request(CommandCall{window, parse(args)}, owner, 9);
    };
    EXPECT_EQ(std::get<std::string>(prepared("other", R"({"request":{"op":"snapshot"}})", 1)), kWindowNotAllowedText);
    // An absent request gets the same text as one over the size limit.
    EXPECT_EQ(std::get<std::string>(prepared("main", R"({})", 1)), kRequestTooLargeText);
    EXPECT_EQ(std::get<std::string>(prepared("main", R"({"request":{"op":"stop"}})", 1)), kBadSlotText);
    EXPECT_EQ(std::get<std::string>(prepared("main", R"({"request":{"op":"snapshot"}})", std::nullopt)),
              kWindowUnavailableText);
    // The page's own owner 1 gives way to 77, and the last argument, 9, becomes ownerPid.
    EXPECT_EQ(std::get<Json>(prepared("main", R"({"request":{"op":"snapshot","owner":1}})", 77)),
              parse(R"({"op":"snapshot","owner":77,"ownerPid":9})"));
}

TEST(ShellCommandRules, UiLanguageTakesExactlyTwoLanguagesFromMain) {
    const auto texts = [](const char* window, const char* args) {
        return tray_texts_for(CommandCall{window, parse(args)});
    };
    const auto en = texts("main", R"({"language":"en"})");
    // Stops the test here if there are no texts, since the next lines dereference them.
    ASSERT_TRUE(en);
    EXPECT_EQ(en->open, L"Open QZ RIVU");
    EXPECT_EQ(en->exit, L"Exit\u2026");
    EXPECT_EQ(en->tooltip, L"QZ RIVU");
    const auto zh = texts("main", R"({"language":"zh-CN"})");
    ASSERT_TRUE(zh);
    EXPECT_EQ(zh->open, L"打开栖岚摄像头");
    EXPECT_EQ(zh->exit, L"退出\u2026");
    EXPECT_EQ(zh->tooltip, L"栖岚摄像头");
    // The match is exact in case and region, and a missing or non-string language is refused as
    // well.
    for (const char* refused :
         {R"({"language":"en-US"})", R"({"language":""})", R"({"language":"EN"})", R"({})", R"({"language":1})"})
        EXPECT_FALSE(texts("main", refused)) << refused;
    // The same arguments pass from "main", so the window alone causes this refusal.
    EXPECT_FALSE(texts("other", R"({"language":"en"})"));
}

}  // namespace
}  // namespace qz::manager
