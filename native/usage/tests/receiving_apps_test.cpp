// Grouping of live registry entries into receiving applications.
#include "native/usage/receiving_apps.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// The third field merely varies with the slot; grouping reads only the pid and the name.
ConsumerRecord entry(uint32_t slot, uint32_t pid, const char16_t* name) { return {slot, pid, 100 + slot, name}; }

TEST(ReceivingApps, OneAppPerProcessAscendingByPid) {
    struct Case {
        const char* what;
        std::vector<ConsumerRecord> live;
        // Expected result, in pid order. In the case with two graphs, slots 0 and 9 share pid 7:
        // slot 0 creates the app as obs64.exe, slot 9 raises its count to 2 and its other name is
        // dropped, and pid 3 sorts ahead.
        std::vector<ReceivingApp> apps;
    } cases[] = {
        {"none", {}, {}},
        {"pids 900, 12, 4000 in slot order",
         {entry(0, 900, u"b.exe"), entry(1, 12, u"a.exe"), entry(5, 4000, u"c.exe")},
         {{12, 1, u"a.exe"}, {900, 1, u"b.exe"}, {4000, 1, u"c.exe"}}},
        {"two graphs of one process, apart in the table",
         {entry(0, 7, u"obs64.exe"), entry(1, 3, u"zoom.exe"), entry(9, 7, u"other name.exe")},
         {{3, 1, u"zoom.exe"}, {7, 2, u"obs64.exe"}}},
        {"pids above 2^31 sort as unsigned",
         {entry(0, 0x80000000u, u"high.exe"), entry(1, 0x7FFFFFFFu, u"low.exe")},
         {{0x7FFFFFFFu, 1, u"low.exe"}, {0x80000000u, 1, u"high.exe"}}},
    };
    for (const Case& c : cases) {
        // Names the failing case, since all of them share one assertion.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(group_receiving_apps(c.live), c.apps);
    }
}

}  // namespace
}  // namespace qz
