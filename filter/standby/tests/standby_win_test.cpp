// The standby picture with the real logo (WIC) and text (GDI) under Wine.
// Writes the composed 1280 × 720 RGB32 frame to standby_1280x720_rgb32.png
// in the working folder for a look.
#include "filter/standby/standby_win.h"
#include "channel/win32/win_handle.h"

#include <gtest/gtest.h>

#include <wincodec.h>
#include <wrl/client.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qz {
namespace {

using Microsoft::WRL::ComPtr;

// Encodes a top-down BGRA picture as PNG.
HRESULT write_png(const wchar_t* path, const uint8_t* bgra, uint32_t w, uint32_t h) {
    // Each WIC step depends on the one before it, so the first failing result is returned at once
    // and the later calls are skipped.
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) return hr;
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(&stream))) return hr;
    if (FAILED(hr = stream->InitializeFromFilename(path, GENERIC_WRITE))) return hr;
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder))) return hr;
    if (FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))) return hr;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(hr = encoder->CreateNewFrame(&frame, nullptr))) return hr;
    if (FAILED(hr = frame->Initialize(nullptr))) return hr;
    if (FAILED(hr = frame->SetSize(w, h))) return hr;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (FAILED(hr = frame->SetPixelFormat(&format))) return hr;
    if (FAILED(hr = frame->WritePixels(h, w * 4, w * h * 4, const_cast<BYTE*>(bgra)))) return hr;
    // The frame must be committed before the encoder; the encoder's commit then finishes the file.
    if (FAILED(hr = frame->Commit())) return hr;
    return encoder->Commit();
}

// Holds COM open around each test body, since both the logo decoder and write_png create WIC
// objects. The member is initialised when the fixture is built, and SetUp stops the test if that
// failed.
class StandbyWin : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(com_); }
    ComApartment com_ = initialize_com();
};

TEST_F(StandbyWin, EmbeddedLogoDecodesWithAlpha) {
    LogoPixels logo;
    ASSERT_EQ(decode_standby_logo(logo), S_OK);
    EXPECT_EQ(logo.width, 1053u);
    EXPECT_EQ(logo.height, 282u);
    ASSERT_EQ(logo.bgra.size(), size_t(1053) * 282 * 4);
    size_t transparent = 0, opaque = 0;
    for (size_t i = 3; i < logo.bgra.size(); i += 4) {
        transparent += logo.bgra[i] == 0;
        opaque += logo.bgra[i] == 255;
    }
    // There is one alpha byte per four bytes, so size / 8 is half of the pixels (148473 of 296946)
    // and size / 40 is a tenth of them. A decode that lost the alpha channel would fail the first
    // check.
    EXPECT_GT(transparent, logo.bgra.size() / 8);
    EXPECT_GT(opaque, logo.bgra.size() / 40);
}

TEST_F(StandbyWin, ComposedFrameHasLogoAndText) {
    constexpr uint32_t w = 1280, h = 720;
    std::vector<std::wstring> log;
    StandbyPicture picture(standby_services([&log](const std::wstring& line) { log.push_back(line); }));
    std::vector<uint8_t> frame(size_t(w) * h * 4);
    fill_standby_frame(picture, SubtypeCode::RGB32, frame.data(), w, h);
    // Exactly one line means that the logo was decoded once and that nothing else was logged
    // during the fill.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], L"Loaded embedded QZLAB standby logo: 1053x282");

    // Top-down copy for the checks and the artefact.
    std::vector<uint8_t> picture_rows(frame.size());
    for (uint32_t y = 0; y < h; ++y) {
        // RGB32 frames are bottom-up, so picture row 0 comes from frame row 719.
        std::memcpy(&picture_rows[size_t(y) * w * 4], &frame[size_t(h - 1 - y) * w * 4], size_t(w) * 4);
    }
    EXPECT_EQ(write_png(L"standby_1280x720_rgb32.png", picture_rows.data(), w, h), S_OK);
    auto px = [&](uint32_t x, uint32_t y) { return &picture_rows[(size_t(y) * w + x) * 4]; };
    // Compares in B, G, R order with a tolerance of 24 per channel. Strongly blended edge pixels
    // therefore do not count, and the checker colours, whose blue is 254 or 255 against 0x5C, are
    // far outside.
    auto text_coloured = [](const uint8_t* p) {
        return std::abs(p[0] - 0x5C) <= 24 && std::abs(p[1] - 0x2D) <= 24 && std::abs(p[2] - 0x1F) <= 24;
    };

    // The logo (448, 249, 384 × 102) carries ink-coloured strokes.
    size_t logo_ink = 0;
    // The rectangle has 39168 pixels, so the threshold asks for roughly one in twenty to be ink.
    for (uint32_t y = 249; y < 249 + 102; ++y)
        for (uint32_t x = 448; x < 448 + 384; ++x) logo_ink += text_coloured(px(x, y));
    EXPECT_GT(logo_ink, 2000u);

    // The text box (128..1152, 376..648) holds text-coloured pixels, in its
    // first lines only; nothing of the text colour lies below it.
    size_t in_text = 0, below = 0;
    // The logo ends at row 351, above the first row counted here, so its ink cannot pass for text.
    for (uint32_t y = 376; y < 648; ++y)
        for (uint32_t x = 128; x < 1152; ++x) in_text += text_coloured(px(x, y));
    // DrawText clips to its rectangle, so a hit from row 648 down would mean that the box or the
    // row order is wrong.
    for (uint32_t y = 648; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) below += text_coloured(px(x, y));
    EXPECT_GT(in_text, 150u);
    EXPECT_EQ(below, 0u);
    for (size_t i = 3; i < frame.size(); i += 4) ASSERT_EQ(frame[i], 255) << "alpha at byte " << i;
}

// Uses the overload that takes a wide string and draws with GDI itself, so no painter is passed.
// The wide literal is what selects it.
TEST_F(StandbyWin, GdiCompositionInEveryLayout) {
    LogoPixels logo;
    ASSERT_EQ(decode_standby_logo(logo), S_OK);
    for (SubtypeCode code : {SubtypeCode::RGB32, SubtypeCode::NV12, SubtypeCode::YUY2}) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(compose_standby_frame(code, 640, 480, logo.bgra, logo.width, logo.height,
                                          L"\u7B49\u5F85\u8F93\u5165\u4FE1\u53F7", out));
        EXPECT_EQ(out.size(), frame_bytes(code, 640, 480));
    }
    std::vector<uint8_t> out;
    // NV12 shares one chroma sample between two columns, so an odd width must be refused even with
    // a valid logo and text.
    EXPECT_FALSE(compose_standby_frame(SubtypeCode::NV12, 641, 480, logo.bgra, logo.width, logo.height, L"x", out));
}

}  // namespace
}  // namespace qz
