/*
 * Checks the placement arithmetic in three ways: tables of worked results, a sweep over many
 * picture sizes that chains reduced_size into fit_rect, and a comparison of visible_part with a
 * brute-force walk over each canvas pixel. Extreme values cover overflow, saturation and the
 * minimum side of 1.
 */
#include "native/placement/placement.h"

#include <gtest/gtest.h>

#include <climits>

namespace qz {
namespace {

// One row of the fit table: canvas size, source aspect, rotation and offsets, then the expected
// rectangle. The text in `what` labels a failure.
struct FitCase {
    const char* what;
    int32_t W, H;
    Aspect a;
    int32_t rotation, ox, oy;
    PlacedRect want;
};

TEST(FitRect, Table) {
    // In the first row h = 1080 * 1080 / 1920 = 607.5, floored to 607, and y = (1920 - 607) / 2 =
    // 656, so the odd spare row ends up below the picture.
    const FitCase cases[] = {
        {"landscape video on a portrait canvas", 1080, 1920, {1920, 1080}, 0, 0, 0, {0, 656, 1080, 607}},
        {"turned a quarter it fills the canvas", 1080, 1920, {1920, 1080}, 90, 0, 0, {0, 0, 1080, 1920}},
        {"270 inverts like 90", 1080, 1920, {1920, 1080}, 270, 0, 0, {0, 0, 1080, 1920}},
        {"180 keeps the aspect", 1080, 1920, {1920, 1080}, 180, 0, 0, {0, 656, 1080, 607}},
        {"tall picture pillarboxed", 1920, 1080, {1000, 4000}, 0, 0, 0, {825, 0, 270, 1080}},
        {"offset beyond the canvas", 1920, 1080, {1920, 1080}, 0, 2000, 0, {2000, 0, 1920, 1080}},
        {"offset to the left", 1920, 1080, {1920, 1080}, 0, -100, 0, {-100, 0, 1920, 1080}},
        {"same aspect fills exactly (no lost row)", 320, 424, {320, 424}, 0, 0, 0, {0, 0, 320, 424}},
        {"same aspect at another scale", 1080, 1920, {1584, 2816}, 0, 0, 0, {0, 0, 1080, 1920}},
        {"extremely wide: height 1", 1920, 1080, {4294967295u, 1}, 0, 0, 0, {0, 539, 1920, 1}},
        {"extremely tall: width 1", 1920, 1080, {1, 4294967295u}, 0, 0, 0, {959, 0, 1, 1080}},
        {"a crafted sample aspect does not overflow", 1920, 1080, {1, 0xFFFFFFFFFFFFull}, 90, 0, 0, {0, 539, 1920, 1}},
        {"a zero term counts as 1", 100, 100, {0, 0}, 0, 0, 0, {0, 0, 100, 100}},
        {"negative rotation normalised", 1080, 1920, {1920, 1080}, -90, 0, 0, {0, 0, 1080, 1920}},
        {"positions saturate at the i32 range", 16, 16, {1, 1}, 0, INT_MAX, INT_MIN, {INT_MAX, INT_MIN, 16, 16}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fit_rect(c.W, c.H, c.a, c.rotation, c.ox, c.oy), c.want);
    }
}

TEST(ReducedSize, LongSideBecomesTheLimitExactly) {
    // The short side is 1584 * 1920 / 2816 = 1080 with no remainder.
    EXPECT_EQ(reduced_size({2816, 1584}, 1920), (PixelSize{1920, 1080}));
    EXPECT_EQ(reduced_size({1584, 2816}, 1920), (PixelSize{1080, 1920}));
    EXPECT_EQ(reduced_size({2148, 2148}, 1920), (PixelSize{1920, 1920}));
    // 10 * 4096 / 40000 is 1.024, floored to 1.
    EXPECT_EQ(reduced_size({40000, 10}, 4096), (PixelSize{4096, 1}));
    EXPECT_EQ(reduced_size({800, 600}, 1920), (PixelSize{800, 600}));  // never enlarged
    EXPECT_EQ(reduced_size({1920, 1080}, 1920), (PixelSize{1920, 1080}));
}

// Every picture of the canvas's own aspect, up to the largest accepted side,
// is reduced and placed to fill the canvas with no black row or column.
TEST(ReducedSize, SameAspectPicturesFillTheCanvas) {
    const PixelSize canvases[] = {{1080, 1920}, {1920, 1080}, {2160, 3840}, {3840, 2160}};
    for (PixelSize canvas : canvases) {
        const uint32_t max_side = std::max(canvas.width, canvas.height);
        // The smaller canvases give units of 9 and 16, the larger ones 18 and 32, so k times the
        // units always has the canvas's exact aspect.
        const uint32_t unit_w = canvas.width / 120, unit_h = canvas.height / 120;  // 9:16 or 16:9
        // Misses are counted so that a fault shows as one failure per canvas instead of one for
        // each k.
        int misses = 0;
        for (uint32_t k = 1; k * std::max(unit_w, unit_h) <= 32768; ++k) {
            const PixelSize reduced = reduced_size({k * unit_w, k * unit_h}, max_side);
            const PlacedRect r =
                fit_rect(int32_t(canvas.width), int32_t(canvas.height), {reduced.width, reduced.height}, 0, 0, 0);
            // Only pictures at least as long as the canvas's longer side count. With k = 200 on
            // 1080 x 1920, 1800 x 3200 is reduced to 1080 x 1920 and must land at (0, 0) in full
            // size.
            if (k * std::max(unit_w, unit_h) >= max_side &&
                !(r == PlacedRect{0, 0, int32_t(canvas.width), int32_t(canvas.height)}))
                ++misses;
        }
        EXPECT_EQ(misses, 0) << canvas.width << "x" << canvas.height;
    }
}

// Compares visible_part with a pixel-by-pixel walk over a small canvas.
TEST(VisiblePart, MatchesAPixelWalk) {
    // With the 5:3 aspect the picture is 37 x 22 unturned and 13 x 23 at x = 12 after a quarter
    // turn, so both branches of fit_rect are walked.
    constexpr int32_t W = 37, H = 23;
    // These shifts leave the picture whole, cut it, or push it off. Unturned, -W puts its right
    // edge exactly on column 0, so nothing shows, while -H leaves 14 columns.
    const int32_t offsets[] = {-4096, -W, -H, -1, 0, 1, H, W, 4096};
    const int32_t rotations[] = {0, 90, 180, 270};
    for (int32_t rot : rotations)
        for (int32_t ox : offsets)
            for (int32_t oy : offsets) {
                const PlacedRect p = fit_rect(W, H, {5, 3}, rot, ox, oy);
                // The bounds start inverted, so maxx stays -1 when the walk finds no covered
                // pixel.
                int32_t minx = W, miny = H, maxx = -1, maxy = -1;
                for (int32_t y = 0; y < H; ++y)
                    for (int32_t x = 0; x < W; ++x)
                        if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) {
                            minx = std::min(minx, x), maxx = std::max(maxx, x);
                            miny = std::min(miny, y), maxy = std::max(maxy, y);
                        }
                const VisiblePart v = visible_part(p, W, H);
                SCOPED_TRACE(testing::Message() << "rot " << rot << " offset " << ox << "," << oy);
                if (maxx < 0) {
                    EXPECT_TRUE(v.empty());
                    continue;
                }
                ASSERT_FALSE(v.empty());
                EXPECT_EQ(v.canvasX, minx);
                EXPECT_EQ(v.canvasY, miny);
                EXPECT_EQ(v.width, maxx - minx + 1);
                EXPECT_EQ(v.height, maxy - miny + 1);
                EXPECT_EQ(v.sourceX, minx - p.x);
                EXPECT_EQ(v.sourceY, miny - p.y);
                // The copy reads this many pixels from the source start, so the part must not run
                // past the placed picture.
                EXPECT_LE(v.sourceX + v.width, p.width);
                EXPECT_LE(v.sourceY + v.height, p.height);
            }
}

TEST(VisiblePart, RectanglesAtTheI32EdgesAreHandled) {
    // The right edge INT_MAX + 16 exceeds i32. It is clipped to 16, left of the start, so nothing
    // is visible.
    EXPECT_TRUE(visible_part({INT_MAX, 0, 16, 16}, 16, 16).empty());
    EXPECT_TRUE(visible_part({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 16, 16).empty());
    // The right edge is -INT_MAX + INT_MAX = 0. Rows 0 to 4 would overlap the canvas, but the
    // width is 0, and that alone makes the part empty.
    const VisiblePart v = visible_part({-INT_MAX, -5, INT_MAX, 10}, 16, 16);
    EXPECT_TRUE(v.empty());
}

TEST(NormalizedRotation, WrapsBothWays) {
    EXPECT_EQ(normalized_rotation(-90), 270);
    EXPECT_EQ(normalized_rotation(450), 90);
    EXPECT_EQ(normalized_rotation(90 + 270), 0);
    // The sum lies below the i32 range, hence the 64-bit parameter. Its remainder is -218, and
    // adding 360 gives 142.
    EXPECT_EQ(normalized_rotation(int64_t{INT_MIN} - 90), 142);
}

}  // namespace
}  // namespace qz
