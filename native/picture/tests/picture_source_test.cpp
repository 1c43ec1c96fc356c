// The picture pipeline under the test tree's build: decoding, EXIF
// orientation, reduction, rotation, placement and transparency, drawn into
// a CPU canvas.
#include "native/media/media_error.h"
#include "native/picture/image_source.h"
#include "native/picture/tests/picture_test_support.h"

#include <gtest/gtest.h>
#include <objbase.h>

namespace qz {
namespace {

using namespace qz::test;

class PictureSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    // Loads `name` for a canvas of w x h and draws it there.
    static CpuCanvas drawn(const wchar_t* name, int32_t w, int32_t h, int32_t rotation = 0, int32_t ox = 0,
                           int32_t oy = 0, PlacedRect* placed = nullptr) {
        auto source = ImageSource::load(picture_fixture(name).c_str(), true, uint32_t(std::max(w, h)));
        CpuCanvas canvas(w, h);
        const PlacedRect p = source->place(w, h, rotation, ox, oy);
        if (placed) *placed = p;
        source->draw(canvas.pixels);
        return canvas;
    }

    static std::string load_error(const wchar_t* name, bool decode) {
        try {
            ImageSource::load(picture_fixture(name).c_str(), decode, 1920);
        } catch (const MediaError& e) {
            return e.what();
        }
        return "";
    }

    // The quad (red, green / blue, white) seen at the centres of the four
    // quadrants of the w x h area at (x, y).
    static void expect_quad(const CanvasPixels& c, Rgba tl, Rgba tr, Rgba bl, Rgba br, int x, int y, int w, int h) {
        const Rgba want[4] = {tl, tr, bl, br};
        for (int q = 0; q < 4; ++q) {
            const int px = x + (q % 2 ? 3 * w / 4 : w / 4), py = y + (q / 2 ? 3 * h / 4 : h / 4);
            const Rgba got = pixel_at(c, px, py);
            EXPECT_TRUE(close_to(got, want[q]))
                << "quadrant " << q << " at " << px << "," << py << ": " << describe(got);
        }
    }
};

TEST_F(PictureSourceTest, EveryExifOrientationShowsThePictureUpright) {
    for (int n = 1; n <= 8; ++n) {
        const std::wstring name = L"orient-" + std::to_wstring(n) + L".jpg";
        SCOPED_TRACE(n);
        auto probe = ImageSource::load(picture_fixture(name.c_str()).c_str(), false, 0);
        EXPECT_EQ(probe->orientation(), uint32_t(n));
        EXPECT_EQ(probe->width(), n >= 5 ? 32u : 48u);  // stored turned for 5..8
        PlacedRect placed;
        const CpuCanvas c = drawn(name.c_str(), 48, 32, 0, 0, 0, &placed);
        EXPECT_EQ(placed, (PlacedRect{0, 0, 48, 32}));
        expect_quad(c.pixels, kRed, kGreen, kBlue, kWhite, 0, 0, 48, 32);
    }
}

TEST_F(PictureSourceTest, LayoutRotationTurnsClockwise) {
    struct Case {
        int32_t rotation;
        Rgba tl, tr, bl, br;
    } cases[] = {
        {0, kRed, kGreen, kBlue, kWhite},
        {90, kBlue, kRed, kWhite, kGreen},
        {180, kWhite, kBlue, kGreen, kRed},
        {270, kGreen, kWhite, kRed, kBlue},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rotation);
        // A 48 x 32 picture turned a quarter is 32 x 48: on a 96 x 48 canvas
        // it is pillarboxed at x 32.
        PlacedRect placed;
        const CpuCanvas c = drawn(L"orient-1.jpg", 96, 48, k.rotation, 0, 0, &placed);
        if (k.rotation % 180) {
            EXPECT_EQ(placed, (PlacedRect{32, 0, 32, 48}));
        } else {
            EXPECT_EQ(placed, (PlacedRect{12, 0, 72, 48}));
        }
        expect_quad(c.pixels, k.tl, k.tr, k.bl, k.br, placed.x, placed.y, placed.width, placed.height);
        EXPECT_TRUE(close_to(pixel_at(c.pixels, 2, 24), kBlack, 0));
        EXPECT_TRUE(close_to(pixel_at(c.pixels, 93, 24), kBlack, 0));
    }
}

TEST_F(PictureSourceTest, OffsetsMoveAndClip) {
    PlacedRect placed;
    const CpuCanvas moved = drawn(L"orient-1.jpg", 48, 32, 0, 24, -16, &placed);
    EXPECT_EQ(placed, (PlacedRect{24, -16, 48, 32}));
    // Only the picture's bottom-left (blue) quadrant is left, top right.
    EXPECT_TRUE(close_to(pixel_at(moved.pixels, 36, 8), kBlue));
    EXPECT_TRUE(close_to(pixel_at(moved.pixels, 10, 8), kBlack, 0));
    EXPECT_TRUE(close_to(pixel_at(moved.pixels, 36, 24), kBlack, 0));

    const CpuCanvas gone = drawn(L"orient-1.jpg", 48, 32, 90, 2000, 0);
    for (int y = 0; y < 32; y += 7)
        for (int x = 0; x < 48; x += 7) ASSERT_TRUE(close_to(pixel_at(gone.pixels, x, y), kBlack, 0)) << x << "," << y;
}

TEST_F(PictureSourceTest, EveryContainerDecodes) {
    for (const wchar_t* name :
         {L"quad.png", L"quad.bmp", L"quad.gif", L"quad.tif", L"icc-profile.jpg", L"exif-adobe-rgb.jpg"}) {
        SCOPED_TRACE(testing::Message() << static_cast<const void*>(name));
        const CpuCanvas c = drawn(name, 64, 48);
        expect_quad(c.pixels, kRed, kGreen, kBlue, kWhite, 0, 0, 64, 48);
    }
}

TEST_F(PictureSourceTest, CameraPictureIsReducedToTheCanvasAndShownUpright) {
    auto probe = ImageSource::load(picture_fixture(L"camera-exif6.jpg").c_str(), false, 0);
    EXPECT_EQ(probe->width(), 4000u);
    EXPECT_EQ(probe->height(), 3000u);
    EXPECT_EQ(probe->orientation(), 6u);
    // Shown 3000 x 4000, reduced to 1440 x 1920, placed 1080 x 1440 at y 240.
    PlacedRect placed;
    const CpuCanvas c = drawn(L"camera-exif6.jpg", 1080, 1920, 0, 0, 0, &placed);
    EXPECT_EQ(placed, (PlacedRect{0, 240, 1080, 1440}));
    expect_quad(c.pixels, kRed, kGreen, kBlue, kWhite, 0, 240, 1080, 1440);
    EXPECT_TRUE(close_to(pixel_at(c.pixels, 540, 239), kBlack, 0));
    EXPECT_TRUE(close_to(pixel_at(c.pixels, 540, 1680), kBlack, 0));
    EXPECT_TRUE(close_to(pixel_at(c.pixels, 270, 241), kRed));
    EXPECT_TRUE(close_to(pixel_at(c.pixels, 810, 1678), kWhite));
}

TEST_F(PictureSourceTest, ReductionAveragesNeighbours) {
    // 64 x 16 alternating black and blue columns on a 32 x 8 canvas.
    const CpuCanvas c = drawn(L"stripes.png", 32, 8);
    for (int x = 0; x < 32; x += 5) {
        const Rgba got = pixel_at(c.pixels, x, 4);
        EXPECT_TRUE(close_to(got, {0, 0, 128, 255}, 1)) << x << ": " << describe(got);
    }
}

TEST_F(PictureSourceTest, TransparencyKeepsAlphaWithoutHiddenColour) {
    // 64 x 64 on 128 x 64: placed at x 32; left half opaque red, right half
    // transparent (storing green), a half-transparent blue column between.
    const CpuCanvas c = drawn(L"alpha.png", 128, 64);
    EXPECT_TRUE(close_to(pixel_at(c.pixels, 10, 32), kBlack, 0));  // surround: opaque black
    EXPECT_TRUE(close_to(pixel_at(c.pixels, 120, 32), kBlack, 0));
    EXPECT_TRUE(close_to(pixel_at(c.pixels, 40, 32), kRed, 0));
    EXPECT_TRUE(close_to(pixel_at(c.pixels, 90, 32), kClear, 0));  // alpha 0, and no green under it
    EXPECT_TRUE(close_to(pixel_at(c.pixels, 63, 32), {0, 0, 255, 128}, 1));

    // Enlarged 2x (the picture is scaled to its placed size at render):
    // still no colour under alpha 0, no green fringe at the edge.
    const CpuCanvas big = drawn(L"alpha.png", 256, 128);
    for (int x = 64; x < 192; ++x) {
        const Rgba got = pixel_at(big.pixels, x, 64);
        ASSERT_LE(got.g, 1) << x << ": " << describe(got);
        if (got.a == 0) ASSERT_TRUE(close_to(got, kClear, 0)) << x;
    }
}

TEST_F(PictureSourceTest, DeepPngIsBroughtToEightBits) {
    const CpuCanvas c = drawn(L"deep-16bit.png", 16, 16);
    const Rgba left = pixel_at(c.pixels, 8, 0), right = pixel_at(c.pixels, 8, 15);
    EXPECT_NEAR(left.a, 191, 2);
    EXPECT_GT(left.r, 200);  // red at the top, blue at the bottom
    EXPECT_GT(right.b, 200);
}

TEST_F(PictureSourceTest, RefusalsCarryTheirTexts) {
    EXPECT_EQ(load_error(L"wide-40000x10.png", false), "图片尺寸过大");
    EXPECT_EQ(load_error(L"wide-40000x10.png", true), "图片尺寸过大");
    // The size test refuses it where the decoder reads only the header at
    // open; Wine's decodes the whole picture there and fails first.
    const std::string huge = load_error(L"huge-header.png", false);
    EXPECT_TRUE(huge == "图片尺寸过大" || huge.rfind("WIC decode 失败（0x", 0) == 0) << huge;
    for (const wchar_t* name : {L"corrupt.png", L"not-a-picture.png", L"missing.png"}) {
        const std::string e = load_error(name, false);
        EXPECT_EQ(e.rfind("WIC decode 失败（0x", 0), 0u) << e;
        EXPECT_NE(e.find("）。请检查媒体格式或显卡驱动。"), std::string::npos) << e;
    }
    EXPECT_EQ(load_error(L"orient-6.jpg", true), "");
}

}  // namespace
}  // namespace qz
