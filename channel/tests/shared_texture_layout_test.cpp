#include "channel/shared_texture_layout.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(SharedTextureLayout, FormatsAndLimits) {
    struct Case {
        uint32_t format, width, height;
        bool ok;
        uint32_t rowBytes, rows;
    } cases[] = {
        {dxgi_format::B8G8R8A8_UNORM, 1920, 1080, true, 7680, 1080},
        {dxgi_format::R8G8B8A8_UNORM, 960, 1080, true, 3840, 1080},  // packed YUY2 texels
        {dxgi_format::NV12, 1920, 1080, true, 1920, 1620},
        {dxgi_format::NV12, 1921, 1080, false, 0, 0},
        {dxgi_format::NV12, 1920, 1081, false, 0, 0},
        {dxgi_format::YUY2, 640, 481, true, 1280, 481},
        {dxgi_format::YUY2, 641, 480, false, 0, 0},
        {dxgi_format::B8G8R8A8_UNORM, 0, 10, false, 0, 0},
        {dxgi_format::B8G8R8A8_UNORM, 16384, 16384, true, 65536, 16384},
        {dxgi_format::B8G8R8A8_UNORM, 16385, 16, false, 0, 0},
        {2 /* R32G32B32A32_TYPELESS */, 16, 16, false, 0, 0},
    };
    for (const Case& c : cases) {
        auto l = texture_layout(c.format, c.width, c.height);
        ASSERT_EQ(l.has_value(), c.ok) << c.format << " " << c.width << "x" << c.height;
        if (!l) continue;
        EXPECT_EQ(l->rowBytes, c.rowBytes);
        EXPECT_EQ(l->rows, c.rows);
    }
    EXPECT_EQ(texture_layout(dxgi_format::B8G8R8A8_UNORM, 16384, 16384)->bytes(), 1073741824ull);
}

}  // namespace
}  // namespace qz
