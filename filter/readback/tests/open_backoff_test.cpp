#include "filter/readback/open_backoff.h"

#include <gtest/gtest.h>

namespace qz::readback {
namespace {

TEST(OpenBackoff, DelayDoublesUpToTheCapAndOnlyTheFirstFailureIsLogged) {
    OpenBackoff b;
    const TextureIdentity id{3, 0x1234};
    uint64_t now = 1000;
    EXPECT_TRUE(b.may_try(now, id));
    EXPECT_TRUE(b.failed(now, id));  // first of the streak
    int logged = 1;
    int attempts = 1;
    uint32_t last = b.delay_ms();
    EXPECT_EQ(last, OpenBackoff::kFirstRetryMs);
    // Ten seconds of 2 ms pump cycles.
    for (uint64_t t = now + 2; t < now + 10000; t += 2) {
        if (!b.may_try(t, id)) continue;
        ++attempts;
        if (b.failed(t, id)) ++logged;
        EXPECT_GE(b.delay_ms(), last);
        last = b.delay_ms();
    }
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(last, OpenBackoff::kMaxRetryMs);
    EXPECT_LT(attempts, 15);  // instead of 5000
}

TEST(OpenBackoff, NewTextureOrSuccessStartsOver) {
    OpenBackoff b;
    const TextureIdentity a{1, 10}, c{2, 20};
    b.failed(0, a);
    b.failed(50, a);
    EXPECT_FALSE(b.may_try(60, a));
    EXPECT_TRUE(b.may_try(60, c));  // the producer made a new texture
    EXPECT_TRUE(b.failed(60, c));   // a new streak: logged again
    EXPECT_EQ(b.delay_ms(), OpenBackoff::kFirstRetryMs);
    b.succeeded();
    EXPECT_TRUE(b.may_try(61, c));
    EXPECT_TRUE(b.failed(61, c));
    EXPECT_EQ(b.failures(), 1u);
}

}  // namespace
}  // namespace qz::readback
