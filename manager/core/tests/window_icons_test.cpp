/*
 * Checks when WindowIcons destroys icons, using plain ints as icons and a policy that logs each
 * destroyed one in order.
 */
#include "manager/core/window_icons.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::manager {
namespace {

// At namespace scope because the policy's destroy is static and has no object to record into.
std::vector<int> destroyed;

struct CountingPolicy {
    using Icon = int;
    static void destroy(int icon) { destroyed.push_back(icon); }
};

TEST(WindowIcons, OwnsEveryPairUntilItIsReplacedRemovedOrTheMapEnds) {
    // The log is shared by the whole process, so it starts empty here.
    destroyed.clear();
    {
        WindowIcons<CountingPolicy> icons;
        icons.store("main", 1, 2);
        EXPECT_TRUE(destroyed.empty());
        icons.store("main", 3, 4);  // a DPI change: the old pair goes
        EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
        icons.store("other", 5, 6);
        icons.remove("main");
        EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3, 4}));
        icons.remove("main");  // nothing left under it
        EXPECT_EQ(icons.size(), 1u);
    }
    // Leaving the scope ran the map's destructor, which added 5 and 6.
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(WindowIcons, DpiBelow97CountsAs96) {
    for (const auto& [dpi, used] : {std::pair{0u, 96u}, {72u, 96u}, {96u, 96u}, {97u, 97u}, {144u, 144u}})
        EXPECT_EQ(icon_dpi(dpi), used) << dpi;
}

}  // namespace
}  // namespace qz::manager
