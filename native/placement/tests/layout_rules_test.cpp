/*
 * Runs both layout checks over tables of accepted and refused layouts, with values on and just
 * past the limits.
 */
#include "native/placement/layout_rules.h"

#include <gtest/gtest.h>

#include <climits>

namespace qz {
namespace {

TEST(LayoutRules, Creation) {
    // The sides 16 and 4096 pass while 15 and 4097 fail, so both limits are inclusive.
    struct Case {
        LayoutFields l;
        bool valid;
    } cases[] = {
        {{1920, 1080, 30, 0, 0, 0}, true},     {{16, 4096, 60, 0, 0, 0}, true},    {{15, 1080, 30, 0, 0, 0}, false},
        {{4097, 1080, 30, 0, 0, 0}, false},    {{1920, 1080, 25, 0, 0, 0}, false}, {{1920, 0, 30, 0, 0, 0}, false},
        {{1920, 1080, 30, 45, 9999, 0}, true},  // placement counts only at present and render
    };
    for (const Case& c : cases) EXPECT_EQ(creation_layout_valid(c.l), c.valid) << c.l.width << "x" << c.l.height;
}

TEST(LayoutRules, Placement) {
    // The offset limit is 2 * 4096 = 8192, so 8192 passes and 8193 fails. INT_MIN has no positive
    // i32 counterpart, so a check through its absolute value would overflow.
    struct Case {
        int32_t rotation, ox, oy;
        bool valid;
    } cases[] = {
        {0, 0, 0, true},        {90, -4096, 4096, true}, {180, 8192, -8192, true}, {270, 0, 0, true},
        {-90, 0, 0, false},     {360, 0, 0, false},      {45, 0, 0, false},        {0, 8193, 0, false},
        {0, 0, INT_MIN, false}, {0, INT_MAX, 0, false},
    };
    // Size and rate are passed as 0, which creation would refuse, so a pass also shows that
    // placement ignores them.
    for (const Case& c : cases)
        EXPECT_EQ(placement_layout_valid({0, 0, 0, c.rotation, c.ox, c.oy}), c.valid)
            << c.rotation << " " << c.ox << "," << c.oy;
}

}  // namespace
}  // namespace qz
