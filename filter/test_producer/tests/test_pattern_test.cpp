/*
 * Makes pattern frames in memory and reads them back through the checkers, so the writing and
 * reading sides must agree on the byte layout. The YUV tests compare whole frames and then damage
 * single bytes, and the prepared writer is held against fill_test_frame as the reference. The RGB
 * tests turn a top-down frame into the bottom-up relay layout, and in one case into NV12, before
 * asking for its number. No device or channel is involved.
 */
#include "filter/test_producer/test_pattern.h"

#include <gtest/gtest.h>

#include "filter/convert/bgra_to_nv12_flattened.h"

#include <algorithm>
#include <cstring>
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
            // For 64 x 32 NV12 the middle offset is 1536, still inside the 2048 luma bytes, and
            // the last byte is chroma. In YUY2 offset 1 is already chroma.
            auto bad = f;
            bad[off] ^= 0x40;
            EXPECT_FALSE(check_test_frame(format, w, h, bad.data(), bad.size()))
                << static_cast<uint32_t>(format) << " @" << off;
        }
        // The stamp alone: a picture byte does not matter to it, a stamp byte does.
        auto picture = f;
        picture[f.size() / 2] ^= 0x40;
        EXPECT_EQ(read_test_stamp(format, w, h, picture.data(), picture.size()), 1234u);
        auto stamp = f;
        // Both offsets hit the stamp's second byte: NV12 luma bytes are adjacent, while YUY2 has a
        // chroma byte between each two.
        stamp[format == ChannelFormat::NV12 ? 1 : 2] ^= 0x40;
        EXPECT_FALSE(read_test_stamp(format, w, h, stamp.data(), stamp.size()));
        EXPECT_FALSE(read_test_stamp(format, w, h / 2, f.data(), f.size()));
        // Wrong size or format description.
        EXPECT_FALSE(check_test_frame(format, w, h / 2, f.data(), f.size()));
        EXPECT_FALSE(check_test_frame(format == ChannelFormat::NV12 ? ChannelFormat::YUY2 : ChannelFormat::NV12, w, h,
                                      f.data(), f.size()));
    }
    // The buffer has the full 4032 bytes, so the refusal comes from the odd width: YUY2 shares one
    // chroma pair between two pixels.
    std::vector<uint8_t> odd(63 * 32 * 2);
    EXPECT_FALSE(fill_test_frame(ChannelFormat::YUY2, 63, 32, 1, odd.data(), odd.size()));
}

// The prepared writer makes exactly the frames of fill_test_frame, at any
// row pitch, over the picture's periods and across the 32-bit wrap.
TEST(TestPattern, WriterMatchesTheFramesByteForByte) {
    struct Case {
        ChannelFormat format;
        uint32_t w, h;
    } cases[] = {{ChannelFormat::NV12, 64, 32},
                 {ChannelFormat::NV12, 1920, 1080},
                 {ChannelFormat::YUY2, 66, 30},
                 {ChannelFormat::YUY2, 1280, 720}};
    for (const Case& c : cases) {
        const PatternWriter writer(c.format, c.w, c.h);
        ASSERT_TRUE(writer.valid());
        const uint64_t rowBytes = c.format == ChannelFormat::NV12 ? c.w : 2 * uint64_t{c.w};
        // NV12 adds half as many chroma rows, each as long as a luma row: 1080 gives 1620 rows.
        const uint64_t rows = c.format == ChannelFormat::NV12 ? c.h * 3 / 2 : c.h;
        const uint64_t pitch = rowBytes + 24;
        std::vector<uint8_t> want(rowBytes * rows), got(pitch * rows, 0xEE);
        // At 4 pixels per frame, 63 and 64 stand for slides of 252 and 256 pixels; for the last
        // number that product no longer fits 32 bits. The buffer keeps the previous frame, so a
        // row left unwritten would show old picture bytes.
        for (uint32_t n : {0u, 1u, 63u, 64u, 200u, 4294967295u}) {
            ASSERT_TRUE(fill_test_frame(c.format, c.w, c.h, n, want.data(), want.size()));
            writer.write(n, got.data(), pitch);
            for (uint64_t r = 0; r < rows; ++r)
                ASSERT_EQ(std::memcmp(got.data() + r * pitch, want.data() + r * rowBytes, rowBytes), 0)
                    << static_cast<uint32_t>(c.format) << " " << c.w << "x" << c.h << " frame " << n << " row " << r;
            EXPECT_EQ(got[pitch - 1], 0xEE) << "nothing beyond a row";
        }
    }
    EXPECT_FALSE(PatternWriter(ChannelFormat::YUY2, 63, 32).valid());
    EXPECT_FALSE(PatternWriter(ChannelFormat::RGB32, 64, 32).valid());
}

TEST(TestPattern, RgbPatternThroughTheRelayAndThePassInEveryMode) {
    // Slightly more than the stamp needs: 6 columns to its right and 4 rows below it are plain
    // picture.
    const uint32_t w = 70, h = 6;
    const RgbPatternMode modes[] = {{AlphaMode::Opaque, false},
                                    {AlphaMode::Premultiplied, false},
                                    {AlphaMode::Straight, false},
                                    {AlphaMode::Straight, true}};
    for (const RgbPatternMode& m : modes) {
        std::vector<uint8_t> top(w * h * 4), relay(top.size());
        // Sets bits 0, 2 and 31, so the first and the last stamp block both have to be read
        // correctly.
        ASSERT_TRUE(fill_rgb_test_frame(w, h, 0x8000'0005u, m, top.data(), top.size()));
        for (uint32_t y = 0; y < h; ++y) std::copy_n(&top[y * w * 4], w * 4, &relay[(h - 1 - y) * w * 4]);
        EXPECT_EQ(check_rgb_relay_frame(w, h, m, relay.data(), relay.size()), 0x8000'0005u);
        EXPECT_FALSE(check_rgb_relay_frame(w, h, m, top.data(), top.size())) << "a top-down frame is not the relay's";
        auto bad = relay;
        // Relay row 1 is picture row 4, below the stamp, so only the comparison of the whole
        // picture can notice this.
        bad[w * 4 + 3] ^= 1;  // one alpha byte
        EXPECT_FALSE(check_rgb_relay_frame(w, h, m, bad.data(), bad.size()));

        std::vector<uint8_t> nv12(w * h * 3 / 2);
        // The converter takes the top-down frame, not the relay copy. Opaque and premultiplied
        // pass the same options here and differ only in the pattern's own pixels.
        ASSERT_TRUE(bgra_to_nv12_flattened(top.data(), w * 4, nv12.data(), w, nv12.data() + w * h, w, w, h,
                                           {m.limitedRange, m.alpha == AlphaMode::Straight}));
        EXPECT_EQ(check_rgb_nv12_frame(w, h, m, nv12.data(), nv12.size()), 0x8000'0005u);
        nv12.back() ^= 1;
        EXPECT_FALSE(check_rgb_nv12_frame(w, h, m, nv12.data(), nv12.size()));
    }
    std::vector<uint8_t> narrow(63 * 2 * 4);
    EXPECT_FALSE(fill_rgb_test_frame(63, 2, 1, {}, narrow.data(), narrow.size()));
}

// The stamp alone, read from any RGB32 sample that carries it: exactly
// black or white blocks, both rows alike.
TEST(TestPattern, RgbStampAloneOfAnyPicture) {
    const uint32_t w = 96, h = 4;
    std::vector<uint8_t> top(w * h * 4), sample(top.size());
    ASSERT_TRUE(fill_rgb_test_frame(w, h, 0xA5A5'0001u, {AlphaMode::Opaque}, top.data(), top.size()));
    for (uint32_t y = 2; y < h; ++y) std::fill_n(&top[y * w * 4], w * 4, uint8_t{77});  // another picture below
    // Copies the current state of the picture at each call, so the edits to `top` below take
    // effect without a separate flip.
    auto bottom_up = [&] {
        for (uint32_t y = 0; y < h; ++y) std::copy_n(&top[y * w * 4], w * 4, &sample[(h - 1 - y) * w * 4]);
        return read_rgb_stamp(w, h, sample.data(), sample.size());
    };
    EXPECT_EQ(bottom_up(), 0xA5A5'0001u);
    // Block 1 covers columns 2 and 3 of rows 0 and 1; this is its lower left pixel. Three bytes
    // change its colour and leave alpha alone.
    uint8_t* block1row1 = &top[w * 4 + 2 * 4];  // bit 1 is clear: a black block
    std::fill_n(block1row1, 3, uint8_t{128});   // grey
    EXPECT_FALSE(bottom_up());
    std::fill_n(block1row1, 3, uint8_t{255});  // white below black: two colours in one block
    EXPECT_FALSE(bottom_up());
    std::fill_n(block1row1, 3, uint8_t{0});
    EXPECT_EQ(bottom_up(), 0xA5A5'0001u);
    std::fill(top.begin(), top.end(), uint8_t{255});
    EXPECT_EQ(bottom_up(), 0xFFFF'FFFFu) << "a white corner reads as every bit set";
    // One pixel short is refused, although the missing one is column 95 of the top row, outside
    // the stamp's 64 columns.
    EXPECT_FALSE(read_rgb_stamp(w, h, sample.data(), sample.size() - 4));
}

}  // namespace
}  // namespace qz::testpattern
