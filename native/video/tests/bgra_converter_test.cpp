// Software frames to BGRA: quadrant colours at the video size and scaled,
// the input range and the colour matrix as the frame check found them.
#include "native/video/bgra_converter.h"
#include "native/video/tests/video_fixture.h"
#include "native/video/video_decoder.h"
#include "native/video/video_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct Bgra {
    int b, g, r, a;
};

Bgra pixel(const std::vector<uint8_t>& image, int width, int x, int y) {
    // Rows are packed without padding, four bytes per pixel: (16, 12) in a 64-wide image starts at
    // byte (12 * 64 + 16) * 4 = 3136.
    const uint8_t* p = image.data() + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void expect_near(Bgra got, Bgra want, int tolerance, const char* what) {
    EXPECT_LE(std::abs(got.b - want.b), tolerance) << what << " b " << got.b;
    EXPECT_LE(std::abs(got.g - want.g), tolerance) << what << " g " << got.g;
    EXPECT_LE(std::abs(got.r - want.r), tolerance) << what << " r " << got.r;
    // Alpha gets no tolerance: the converter's output must be fully opaque.
    EXPECT_EQ(got.a, 255) << what;
}

TEST(BgraConverter, QuadrantColoursAtTheVideoSizeAndScaled) {
    qz::VideoDecoder decoder(qz::open_video(qz::test::video_fixture("quad.mp4")), {});
    ASSERT_TRUE(decoder.next().hasFrame);
    const qz::DecodedFrame frame = decoder.take_current();
    qz::BgraConverter converter;
    // One converter serves all four targets, so its context must be remade for a smaller size, a
    // larger one and a return to the first.
    for (auto [w, h] : {std::pair{64, 48}, std::pair{32, 24}, std::pair{200, 150}, std::pair{64, 48}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        std::vector<uint8_t> image(size_t(w) * h * 4);
        converter.convert(*frame.frame, frame.check, image.data(), size_t(w) * 4, w, h);
        // Each probe sits in the middle of a quadrant, (50, 37) for red at 200 x 150, away from
        // the borders where bilinear scaling mixes colours. Wanted values are in B, G, R, A order.
        expect_near(pixel(image, w, w / 4, h / 4), {0, 0, 255, 255}, 6, "red");
        expect_near(pixel(image, w, 3 * w / 4, h / 4), {0, 255, 0, 255}, 6, "lime");
        expect_near(pixel(image, w, w / 4, 3 * h / 4), {255, 0, 0, 255}, 6, "blue");
        expect_near(pixel(image, w, 3 * w / 4, 3 * h / 4), {255, 255, 255, 255}, 6, "white");
    }
}

// A flat 16 x 16 frame of one YUV colour.
qz::ff::Frame flat_frame(AVPixelFormat format, uint8_t y, uint8_t u, uint8_t v) {
    qz::ff::Frame f(av_frame_alloc());
    f->format = format;
    f->width = 16;
    f->height = 16;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int row = 0; row < 16; ++row) {
        // FFmpeg chooses the alignment, so a row may be longer than 16 bytes; stepping by linesize
        // keeps each fill at the start of its row.
        std::fill_n(f->data[0] + row * f->linesize[0], 16, y);
        // 4:2:0 chroma has half the size both ways, so the U and V planes hold just 8 rows of 8
        // samples.
        if (row < 8) {
            std::fill_n(f->data[1] + row * f->linesize[1], 8, u);
            std::fill_n(f->data[2] + row * f->linesize[2], 8, v);
        }
    }
    return f;
}

Bgra convert_flat(const AVFrame& frame, bool bt709, bool full) {
    qz::FrameCheck check;
    check.matrixBt709 = bt709;
    check.fullRange = full;
    std::vector<uint8_t> image(16 * 16 * 4);
    // A fresh converter for each call, so no context from an earlier range or matrix can affect
    // the result.
    qz::BgraConverter().convert(frame, check, image.data(), 16 * 4, 16, 16);
    return pixel(image, 16, 8, 8);
}

TEST(BgraConverter, RangeAndMatrixComeFromTheFrameCheck) {
    // Grey 235: white in limited range, still grey in full range; the same
    // for the deprecated full-range format, whose range the check decides.
    const auto grey = flat_frame(AV_PIX_FMT_YUV420P, 235, 128, 128);
    // Limited range stretches 16..235 to 0..255: (235 - 16) * 255 / 219 = 255. With full range,
    // 235 stays 235.
    expect_near(convert_flat(*grey, true, false), {255, 255, 255, 255}, 1, "limited");
    expect_near(convert_flat(*grey, true, true), {235, 235, 235, 255}, 1, "full");
    const auto greyJ = flat_frame(AV_PIX_FMT_YUVJ420P, 235, 128, 128);
    expect_near(convert_flat(*greyJ, true, true), {235, 235, 235, 255}, 1, "YUVJ, full");
    expect_near(convert_flat(*greyJ, true, false), {255, 255, 255, 255}, 1, "YUVJ, limited");

    // Limited-range BT.601 red: red through BT.601, not through BT.709.
    const auto red601 = flat_frame(AV_PIX_FMT_YUV420P, 81, 90, 240);
    expect_near(convert_flat(*red601, false, false), {0, 0, 255, 255}, 3, "BT.601");
    // The BT.709 matrix turns the same samples into a red with green near 24, where BT.601 gives
    // about 0, so the threshold of 20 tells the two apart.
    EXPECT_GT(convert_flat(*red601, true, false).g, 20);
}

}  // namespace
