#include "filter/readback/pump_pacing.h"

#include <gtest/gtest.h>

namespace qz::readback {
namespace {

TEST(PumpPacing, HalfTheFrameIntervalClampedTo2To8Ms) {
    struct Case {
        uint32_t num, den;
        bool nv12;
        uint32_t ms;
    } cases[] = {
        {30, 1, false, 8},                                                 // 16 clamped
        {60, 1, false, 8},                                                 // 8
        {120, 1, false, 4},      {240, 1, false, 2}, {1000, 1, false, 2},  // 0 clamped up
        {60000, 1001, false, 8}, {0, 1, false, 8},                         // numerator 0 read as 1
        {30, 1, true, 2},                                                  // compute pass running
    };
    for (auto& c : cases) EXPECT_EQ(pump_interval_ms(c.num, c.den, c.nv12), c.ms) << c.num << "/" << c.den;
}

TEST(PumpPacing, ReadyCycleWaitsOutTheRestOfItsInterval) {
    EXPECT_EQ(ready_wait_ms(8, 0), 8u);
    EXPECT_EQ(ready_wait_ms(8, 2500), 6u);  // 5.5 ms left: rounded up
    EXPECT_EQ(ready_wait_ms(8, 7000), 1u);  // 1 ms left: not more than 1
    EXPECT_EQ(ready_wait_ms(8, 6900), 2u);
    EXPECT_EQ(ready_wait_ms(8, 9000), 1u);  // over time
}

}  // namespace
}  // namespace qz::readback
