// Picture operations for runtimes whose imaging component decodes but
// cannot turn, flip, scale by area, convert to 64-bit premultiplied RGBA or
// query EXIF (Wine 8): the decoder's pixels come out as 32-bit BGRA and the
// CPU does the rest (own EXIF reader, orientation transforms, premultiplied
// area scaler). Colour profiles are passed through unchanged, said once per
// process on the debug output.
#include "native/media/media_error.h"
#include "native/picture/area_scaler.h"
#include "native/picture/exif_orientation.h"
#include "native/picture/orientation.h"
#include "native/picture/picture_ops.h"

#include "channel/win32/win_handle.h"

#include <atomic>
#include <optional>
#include <vector>

namespace qz {
namespace {

using Microsoft::WRL::ComPtr;

// Source rows are decoded this many at a time, so a large picture is never
// held whole in 32-bit form.
constexpr uint32_t kBandRows = 64;

uint32_t file_orientation(const std::wstring& path) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 1;
    std::vector<uint8_t> head(kExifSearchBytes);
    DWORD got = 0;
    if (!ReadFile(file.get(), head.data(), DWORD(head.size()), &got, nullptr)) return 1;
    return jpeg_exif_orientation(head.data(), got);
}

// Decodes `source` as straight BGRA band by band into `sink(row)`.
template <class Sink>
void decode_rows(IWICImagingFactory* factory, IWICBitmapSource* source, PixelSize size, Sink&& sink) {
    ComPtr<IWICFormatConverter> bgra;
    check_hr(factory->CreateFormatConverter(&bgra), "WIC alpha");
    check_hr(bgra->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom),
             "WIC straight alpha");
    const size_t pitch = size_t{size.width} * 4;
    std::vector<uint8_t> band(pitch * std::min(kBandRows, size.height));
    for (uint32_t y = 0; y < size.height; y += kBandRows) {
        const uint32_t rows = std::min(kBandRows, size.height - y);
        const WICRect rect{0, INT(y), INT(size.width), INT(rows)};
        check_hr(bgra->CopyPixels(&rect, UINT(pitch), UINT(pitch * rows), band.data()), "WIC retained bitmap");
        for (uint32_t r = 0; r < rows; ++r) sink(band.data() + r * pitch);
    }
}

class StandinPicture final : public RetainedPicture {
public:
    explicit StandinPicture(BgraImage image) : image_(std::move(image)) {}

    PixelSize turn(int32_t rotation) override {
        if (rotation != turnedRotation_) {
            turned_ = rotation == 0 ? std::nullopt : std::optional(orient(image_, orientation_for_rotation(rotation)));
            turnedRotation_ = rotation;
        }
        const BgraImage& t = turned();
        return {t.width, t.height};
    }

    void draw(PixelSize placed, const VisiblePart& visible, const CanvasPixels& canvas) override {
        const BgraImage& t = turned();
        if (PixelSize{t.width, t.height} == placed) {
            copy_visible(canvas, visible, t.pixels.data(), t.pitch());
            return;
        }
        const BgraImage scaled = scale_area(t, placed);
        copy_visible(canvas, visible, scaled.pixels.data(), scaled.pitch());
    }

private:
    const BgraImage& turned() const { return turned_ ? *turned_ : image_; }

    BgraImage image_;
    std::optional<BgraImage> turned_;
    int32_t turnedRotation_ = 0;
};

class StandinPictureOps final : public PictureOps {
public:
    uint32_t orientation(IWICBitmapFrameDecode*, const std::wstring& path) override { return file_orientation(path); }

    ComPtr<IWICBitmapSource> to_srgb(IWICImagingFactory*, IWICBitmapSource* source, IWICColorContext*) override {
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            OutputDebugStringW(L"QZVCAMNative: picture colour profiles pass through unconverted in this build\n");
        return source;
    }

    std::unique_ptr<RetainedPicture> retain(IWICImagingFactory* factory, IWICBitmapSource* source, uint32_t orientation,
                                            uint32_t max_side) override {
        UINT w = 0, h = 0;
        check_hr(source->GetSize(&w, &h), "WIC oriented size");
        const PixelSize stored{w, h};
        // Reduce first, then orient: the transform touches only the reduced picture.
        const PixelSize shown = reduced_size(oriented_size(stored, orientation), max_side);
        const PixelSize target = oriented_size(shown, orientation);  // the reduced size before orientation
        BgraImage image;
        if (target == stored) {
            image = BgraImage(w, h);
            uint32_t y = 0;
            decode_rows(factory, source, stored,
                        [&](const uint8_t* row) { std::copy(row, row + image.pitch(), image.row(y++)); });
        } else {
            AreaScaler scaler(stored, target);
            decode_rows(factory, source, stored, [&](const uint8_t* row) { scaler.push_row(row); });
            image = scaler.take();
        }
        return std::make_unique<StandinPicture>(orientation >= 2 ? orient(image, orientation) : std::move(image));
    }
};

}  // namespace

std::unique_ptr<PictureOps> make_standin_picture_ops() { return std::make_unique<StandinPictureOps>(); }

}  // namespace qz
