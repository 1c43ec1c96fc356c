// Standby picture composition, conversion, black frames and the cache
// (text painter replaced by a recorder; GDI and WIC are tested under Wine).
#include "filter/standby/standby_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace qz {
namespace {

constexpr uint32_t kLogoW = 1053, kLogoH = 282;
using Bgra = std::array<uint8_t, 4>;
constexpr Bgra kRed{0, 0, 255, 255};
constexpr Bgra kGreen{0, 255, 0, 255};
constexpr Bgra kDark{255, 233, 225, 255};
constexpr Bgra kLight{254, 242, 237, 255};

// Logo: left half red, right half green; the lower half of the rows has
// alpha 128.
std::vector<uint8_t> test_logo() {
    std::vector<uint8_t> px(size_t(kLogoW) * kLogoH * 4);
    for (uint32_t y = 0; y < kLogoH; ++y) {
        for (uint32_t x = 0; x < kLogoW; ++x) {
            Bgra c = x < kLogoW / 2 ? kRed : kGreen;
            if (y >= kLogoH / 2) c[3] = 128;
            std::memcpy(&px[(size_t(y) * kLogoW + x) * 4], c.data(), 4);
        }
    }
    return px;
}

// Pixel (x, y) of the picture (y from the top) in a bottom-up RGB frame.
Bgra rgb_pixel(const std::vector<uint8_t>& frame, uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
    Bgra p;
    std::memcpy(p.data(), &frame[(size_t(h - 1 - y) * w + x) * 4], 4);
    return p;
}

struct PainterCall {
    StandbyTextBox box;
    std::u16string text;
};

StandbyTextPainter recorder(std::optional<PainterCall>& call) {
    return [&call](uint8_t*, uint32_t, uint32_t, const StandbyTextBox& box, std::u16string_view text) {
        call = PainterCall{box, std::u16string(text)};
        return true;
    };
}

TEST(StandbyPicture, PlacementAtTheCameraSizes) {
    struct Case {
        uint32_t w, h, tile;
        uint32_t logoLeft, logoTop, logoW, logoH;
        StandbyTextBox text;
    };
    const Case cases[] = {
        {1920, 1080, 45, 672, 373, 576, 154, {192, 565, 1728, 972, 36}},
        {1280, 720, 30, 448, 249, 384, 102, {128, 376, 1152, 648, 24}},
        {3840, 2160, 90, 1344, 746, 1152, 308, {384, 1131, 3456, 1944, 72}},
        {640, 480, 20, 224, 174, 192, 51, {64, 242, 576, 432, 16}},
        {176, 144, 16, 62, 53, 52, 14, {17, 72, 159, 130, 12}},
    };
    const std::vector<uint8_t> logo = test_logo();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        std::optional<PainterCall> call;
        std::vector<uint8_t> f;
        ASSERT_TRUE(
            compose_standby_frame(SubtypeCode::RGB32, c.w, c.h, logo, kLogoW, kLogoH, kStandbyText, f, recorder(call)));
        ASSERT_EQ(f.size(), size_t(c.w) * c.h * 4);
        auto at = [&](uint32_t x, uint32_t y) { return rgb_pixel(f, c.w, c.h, x, y); };
        // Checker cells of both colours, away from the logo.
        EXPECT_EQ(at(0, 0), kLight);
        EXPECT_EQ(at(c.tile - 1, c.tile - 1), kLight);
        EXPECT_EQ(at(c.tile, 0), kDark);
        EXPECT_EQ(at(0, c.tile), kDark);
        EXPECT_EQ(at(c.tile, c.tile), kLight);
        // The logo's opaque corners and its edges.
        const uint32_t l = c.logoLeft, t = c.logoTop, r = l + c.logoW - 1;
        EXPECT_EQ(at(l, t), kRed);
        EXPECT_EQ(at(r, t), kGreen);
        EXPECT_NE(at(l - 1, t), kRed);
        EXPECT_NE(at(r + 1, t), kGreen);
        EXPECT_NE(at(l, t - 1), kRed);
        // The bottom row is half transparent: neither logo nor checker.
        const Bgra bottom = at(l, t + c.logoH - 1);
        EXPECT_NE(bottom, kRed);
        EXPECT_NE(bottom, kDark);
        EXPECT_NE(bottom, kLight);
        EXPECT_EQ(at(l, t + c.logoH), (((l / c.tile) + (t + c.logoH) / c.tile) % 2) ? kDark : kLight);
        // Text box and font.
        ASSERT_TRUE(call);
        EXPECT_EQ(call->text, kStandbyText);
        EXPECT_EQ(call->box.left, c.text.left);
        EXPECT_EQ(call->box.top, c.text.top);
        EXPECT_EQ(call->box.right, c.text.right);
        EXPECT_EQ(call->box.bottom, c.text.bottom);
        EXPECT_EQ(call->box.fontHeight, c.text.fontHeight);
    }
}

TEST(StandbyPicture, LogoIsSampledNearestNeighbourAndBlended) {
    const std::vector<uint8_t> logo = test_logo();
    std::vector<uint8_t> f;
    ASSERT_TRUE(compose_standby_frame(SubtypeCode::RGB32, 1920, 1080, logo, kLogoW, kLogoH, kStandbyText, f));
    auto at = [&](uint32_t x, uint32_t y) { return rgb_pixel(f, 1920, 1080, x, y); };
    // Drawn 576 wide: column j samples 1053 j / 576; the green half starts
    // at source column 526, drawn column 288.
    EXPECT_EQ(at(672 + 287, 373), kRed);
    EXPECT_EQ(at(672 + 288, 373), kGreen);
    // Drawn 154 high: row i samples 282 i / 154; alpha 128 from source row
    // 141, drawn row 77. Over the dark cell (675 / 45 + 450 / 45 odd):
    // red (128 × 255 + 127 × 225 + 127) / 255 = 240, blue and green
    // (127 × c + 127) / 255.
    EXPECT_EQ(at(672, 373 + 76), kRed);
    const Bgra half = at(675, 373 + 77);
    EXPECT_EQ(half, (Bgra{127, 116, 240, 255}));
}

TEST(StandbyPicture, WithoutLogoTheTextStartsNearTheMiddle) {
    std::optional<PainterCall> call;
    std::vector<uint8_t> f;
    ASSERT_TRUE(compose_standby_frame(SubtypeCode::RGB32, 1920, 1080, {}, 0, 0, kStandbyText, f, recorder(call)));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->box.top, 1080 / 2 - 1080 / 12 + 1080 / 28);
    // A short logo buffer counts as no logo.
    const std::vector<uint8_t> short_logo(16);
    ASSERT_TRUE(compose_standby_frame(SubtypeCode::RGB32, 1920, 1080, short_logo, kLogoW, kLogoH, kStandbyText, f,
                                      recorder(call)));
    EXPECT_EQ(call->box.top, 1080 / 2 - 1080 / 12 + 1080 / 28);
}

// The canvas conversions themselves are tested in convert/tests.
TEST(StandbyPicture, RgbRowsAreBottomUpAndOpaque) {
    // Composed at 64 × 32 (tile 16): the first row in memory is the
    // bottom row of the picture, whose first cell is dark.
    std::vector<uint8_t> f;
    ASSERT_TRUE(compose_standby_frame(SubtypeCode::RGB32, 64, 32, {}, 0, 0, {}, f));
    EXPECT_EQ(Bgra({f[0], f[1], f[2], f[3]}), kDark);
    const size_t last_row = size_t(31) * 64 * 4;
    EXPECT_EQ(Bgra({f[last_row], f[last_row + 1], f[last_row + 2], f[last_row + 3]}), kLight);
}

TEST(StandbyPicture, BlackFramesOfEveryLayout) {
    struct Case {
        SubtypeCode code;
        std::vector<uint8_t> expected;  // 4 × 2
    };
    const std::vector<Case> cases = {
        {SubtypeCode::NV12, {16, 16, 16, 16, 16, 16, 16, 16, 128, 128, 128, 128}},
        {SubtypeCode::YUY2, {16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128}},
        {SubtypeCode::RGB32, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                              0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
        {SubtypeCode::ARGB32, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                               0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.expected.size() + 1, 0xEE);
        fill_black_frame(c.code, out.data(), 4, 2);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.expected) << int(c.code);
        EXPECT_EQ(out.back(), 0xEE) << "wrote past the frame";
    }
}

// Sizes a layout cannot hold give black; RGB composes at odd sizes.
TEST(StandbyPicture, UnusableSizesGiveBlackFrames) {
    struct Case {
        SubtypeCode code;
        uint32_t w, h;
        bool composed;
    };
    // clang-format off
    const Case cases[] = {
        {SubtypeCode::NV12, 1366, 767, false},  // odd height
        {SubtypeCode::NV12, 1365, 768, false},  // odd width
        {SubtypeCode::YUY2, 1365, 768, false},
        {SubtypeCode::RGB32, 8194, 2, false},   // oversized
        {SubtypeCode::YUY2, 2, 8194, false},
        {SubtypeCode::RGB32, 1365, 767, true},
        {SubtypeCode::ARGB32, 177, 145, true},
        {SubtypeCode::YUY2, 176, 145, true},    // YUY2 needs only an even width
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.code) << " " << c.w << "x" << c.h);
        StandbyPicture picture;
        std::vector<uint8_t> got(frame_bytes(c.code, c.w, c.h)), black(got.size());
        fill_standby_frame(picture, c.code, got.data(), c.w, c.h);
        fill_black_frame(c.code, black.data(), c.w, c.h);
        EXPECT_EQ(got == black, !c.composed);
    }
}

TEST(StandbyPicture, CacheComposesOncePerFormatAndSizeAndRetriesTheLogo) {
    int decodes = 0, paints = 0;
    bool logo_available = false;
    StandbyServices services;
    services.decode_logo = [&](LogoPixels& out) {
        ++decodes;
        if (!logo_available) return false;
        out.bgra = test_logo();
        out.width = kLogoW;
        out.height = kLogoH;
        return true;
    };
    services.paint_text = [&](uint8_t*, uint32_t, uint32_t, const StandbyTextBox&, std::u16string_view) {
        ++paints;
        return true;
    };
    StandbyPicture picture(services);
    std::vector<uint8_t> a(640 * 480 * 2), b(a.size());
    fill_standby_frame(picture, SubtypeCode::YUY2, a.data(), 640, 480);
    fill_standby_frame(picture, SubtypeCode::YUY2, b.data(), 640, 480);
    EXPECT_EQ(a, b);
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(picture.logo().bgra.empty());

    // The failed decode is retried at the next rebuild (another size).
    logo_available = true;
    std::vector<uint8_t> c(1280 * 720 * 3 / 2);
    fill_standby_frame(picture, SubtypeCode::NV12, c.data(), 1280, 720);
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(picture.logo().width, kLogoW);
    std::vector<uint8_t> expected;
    ASSERT_TRUE(compose_standby_frame(SubtypeCode::NV12, 1280, 720, picture.logo().bgra, kLogoW, kLogoH, kStandbyText,
                                      expected));
    EXPECT_EQ(c, expected);

    // A decoded logo stays; a discarded cache composes again.
    fill_standby_frame(picture, SubtypeCode::YUY2, a.data(), 640, 480);
    picture.discard();
    fill_standby_frame(picture, SubtypeCode::YUY2, b.data(), 640, 480);
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(paints, 4);
    EXPECT_EQ(a, b);

    // A painter that cannot draw leaves black.
    StandbyPicture failing(
        {{}, [](uint8_t*, uint32_t, uint32_t, const StandbyTextBox&, std::u16string_view) { return false; }});
    std::vector<uint8_t> black(a.size());
    fill_black_frame(SubtypeCode::YUY2, black.data(), 640, 480);
    fill_standby_frame(failing, SubtypeCode::YUY2, a.data(), 640, 480);
    EXPECT_EQ(a, black);
}

}  // namespace
}  // namespace qz
