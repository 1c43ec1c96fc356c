// The shipped manager under Wine, which has no WebView2 runtime: the
// start-up failure box, pressed, ends it with 0 before any window or tray
// icon exists; an argument ends it with 0 before the runtime is asked.
#include "manager/tests/manager_launch.h"

#include "testkit/dialog_presser.h"

#include <gtest/gtest.h>

namespace qz::manager::test {
namespace {

TEST(ManagerShipped, WithoutTheWebViewRuntimeTheBoxEndsItWithZero) {
    testkit::DialogPresser ok(L"栖岚摄像头", IDOK);
    ManagerLaunch launch({});
    ASSERT_TRUE(launch.wait_exit(30000));
    EXPECT_EQ(launch.exit_code(), 0u);
    EXPECT_TRUE(ok.pressed());
    EXPECT_FALSE(find_main_window());
    EXPECT_FALSE(FindWindowW(L"QZVCAMManager.Tray", nullptr));
}

TEST(ManagerShipped, AnArgumentEndsItBeforeTheRuntimeIsAsked) {
    ManagerLaunch launch(ManagerLaunch::Options::with_args({L"--anything"}));
    ASSERT_TRUE(launch.wait_exit(30000));
    EXPECT_EQ(launch.exit_code(), 0u);
    EXPECT_FALSE(FindWindowW(nullptr, L"栖岚摄像头"));  // no box was shown
}

}  // namespace
}  // namespace qz::manager::test
