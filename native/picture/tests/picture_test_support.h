#pragma once
// Helpers of the picture tests above the picture folder too: fixture paths
// and colour checks on BGRA canvases.
#include "native/placement/bgra_image.h"
#include "native/placement/canvas_blit.h"
#include "testkit/child_process.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace qz::test {

// A fixture of native/picture/tests/fixtures, copied beside the test binary.
inline std::wstring picture_fixture(const wchar_t* name) {
    return testkit::executable_dir() + L"fixtures\\pictures\\" + name;
}

struct Rgba {
    int r, g, b, a;
};
inline constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kBlack{0, 0, 0, 255}, kClear{0, 0, 0, 0};

// A CPU canvas of w x h with its own buffer.
struct CpuCanvas {
    std::vector<uint8_t> buffer;
    CanvasPixels pixels;
    CpuCanvas(int32_t w, int32_t h) : buffer(size_t(w) * h * 4, 0xCD), pixels{buffer.data(), size_t(w) * 4, w, h} {}
};

inline Rgba pixel_at(const uint8_t* data, size_t pitch, int x, int y) {
    const uint8_t* p = data + size_t(y) * pitch + size_t(x) * 4;
    return {p[2], p[1], p[0], p[3]};
}
inline Rgba pixel_at(const CanvasPixels& c, int x, int y) { return pixel_at(c.data, c.pitch, x, y); }

// Within `tolerance` per channel (JPEG's flat blocks are near, not exact).
inline bool close_to(Rgba got, Rgba want, int tolerance = 8) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

inline std::string describe(Rgba c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// A picture file decoded to straight BGRA by the imaging component (COM
// initialised by the caller); none when it cannot be.
inline std::optional<BgraImage> decode_picture_file(const std::wstring& path) {
    using Microsoft::WRL::ComPtr;
    ComPtr<IWICImagingFactory> f;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> bgra;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&f));
    if (SUCCEEDED(hr))
        hr =
            f->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder);
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr)) hr = f->CreateFormatConverter(&bgra);
    if (SUCCEEDED(hr))
        hr = bgra->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom);
    UINT w = 0, h = 0;
    if (SUCCEEDED(hr)) hr = bgra->GetSize(&w, &h);
    if (FAILED(hr)) return std::nullopt;
    BgraImage image(w, h);
    if (FAILED(bgra->CopyPixels(nullptr, UINT(image.pitch()), UINT(image.pixels.size()), image.pixels.data())))
        return std::nullopt;
    return image;
}

}  // namespace qz::test
