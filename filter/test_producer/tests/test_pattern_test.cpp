#include "filter/test_producer/test_pattern.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::testpattern {
namespace {

TEST(TestPattern, RoundTripsAndCatchesEveryCorruption) {
    for (ChannelFormat format : {ChannelFormat::NV12, ChannelFormat::YUY2}) {
        const uint32_t w = 64, h = 32;
        std::vector<uint8_t> f(format == ChannelFormat::NV12 ? w * h * 3 / 2 : w * h * 2);
        ASSERT_TRUE(fill_test_frame(format, w, h, 1234, f.data(), f.size()));
        EXPECT_EQ(check_test_frame(format, w, h, f.data(), f.size()), 1234u);
        // Another frame number moves the picture.
        std::vector<uint8_t> g(f.size());
        ASSERT_TRUE(fill_test_frame(format, w, h, 1235, g.data(), g.size()));
        EXPECT_NE(f, g);
        // One wrong byte anywhere (stamp, luma, chroma) is caught.
        for (size_t off : {size_t{0}, size_t{4}, size_t{1}, f.size() / 2, f.size() - 1}) {
            auto bad = f;
            bad[off] ^= 0x40;
            EXPECT_FALSE(check_test_frame(format, w, h, bad.data(), bad.size()))
                << static_cast<uint32_t>(format) << " @" << off;
        }
        // Wrong size or format description.
        EXPECT_FALSE(check_test_frame(format, w, h / 2, f.data(), f.size()));
        EXPECT_FALSE(check_test_frame(format == ChannelFormat::NV12 ? ChannelFormat::YUY2 : ChannelFormat::NV12, w, h,
                                      f.data(), f.size()));
    }
    std::vector<uint8_t> odd(63 * 32 * 2);
    EXPECT_FALSE(fill_test_frame(ChannelFormat::YUY2, 63, 32, 1, odd.data(), odd.size()));
}

}  // namespace
}  // namespace qz::testpattern
