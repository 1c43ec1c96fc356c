// The exception barrier's answers and texts.
#include "native/api/export_barrier.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace qz::api {
namespace {

// Checks the two barriers that turn exceptions into return values: guarded_media, which also works
// on a text, and guarded, which may run a failure callback. FakeText starts as "stale", so a run
// that neither clears nor sets it is caught.
struct FakeText {
    std::string text = "stale";
    void set(const char* t) noexcept { text = t; }
    void clear() noexcept { text.clear(); }
};

TEST(ExportBarrier, MediaRuleClearsOnSuccessAndKeepsTheMessage) {
    // An exception's what() becomes the text; a thrown int has none, so kMediaFailureText is
    // expected.
    struct Case {
        const char* what;
        std::function<int()> work;
        int answer;
        const char* text;
    } cases[] = {
        {"success", [] { return 2; }, 2, ""},
        {"a std::exception", []() -> int { throw std::runtime_error("创建输出画布 失败"); }, 0, "创建输出画布 失败"},
        {"bad_alloc", []() -> int { throw std::bad_alloc(); }, 0, std::bad_alloc().what()},
        {"an int", []() -> int { throw 7; }, 0, kMediaFailureText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeText text;
        EXPECT_EQ(guarded_media(text, 0, c.work), c.answer);
        EXPECT_EQ(text.text, c.text);
    }
}

TEST(ExportBarrier, PlainRuleAnswersTheFailureValue) {
    bool failed = false;
    EXPECT_EQ(guarded(
                  31u, []() -> uint32_t { throw std::logic_error("x"); }, [&] { failed = true; }),
              31u);
    EXPECT_TRUE(failed);
    failed = false;
    EXPECT_EQ(guarded(
                  31u, [] { return 0u; }, [&] { failed = true; }),
              0u);
    EXPECT_FALSE(failed);
    EXPECT_EQ(guarded(0, []() -> int { throw "a pointer"; }), 0);
}

}  // namespace
}  // namespace qz::api
