// Picture operations through the imaging component: the EXIF query, the
// flip-rotator, the colour transformer (fed 32-bit BGRA where it cannot take
// the decoder's own form), and the fit scaler (64-bit
// premultiplied RGBA, then Fant), so that transparent edges stay free of
// colour fringes.
#include "native/media/media_error.h"
#include "native/picture/colour_input.h"
#include "native/picture/flip_rotate.h"
#include "native/picture/picture_ops.h"

#include <propidl.h>

namespace qz {
namespace {

using Microsoft::WRL::ComPtr;

// The rotator is itself a bitmap source that pulls from `source` when its pixels are copied, so no
// pixels are turned here. The callers pass the step texts because turning for the layout and
// orienting on load report failures under different names.
ComPtr<IWICBitmapSource> flip_rotate(IWICImagingFactory* factory, IWICBitmapSource* source,
                                     WICBitmapTransformOptions options, const char* create_step,
                                     const char* source_step) {
    ComPtr<IWICBitmapFlipRotator> rotator;
    check_hr(factory->CreateBitmapFlipRotator(&rotator), create_step);
    check_hr(rotator->Initialize(source, options), source_step);
    return rotator;
}

// The pure tables carry the imaging component's own values.
static_assert(uint32_t(PixelNumeric::Indexed) == uint32_t(WICPixelFormatNumericRepresentationIndexed) &&
              uint32_t(PixelNumeric::UnsignedInteger) == uint32_t(WICPixelFormatNumericRepresentationUnsignedInteger));
// These equalities are what let transform_options cast the plain option bits straight to the
// component's enum; a value that drifted apart would stop the build instead of turning pictures
// wrongly.
static_assert(uint32_t(FlipRotate::Rotate90) == uint32_t(WICBitmapTransformRotate90) &&
              uint32_t(FlipRotate::Rotate180) == uint32_t(WICBitmapTransformRotate180) &&
              uint32_t(FlipRotate::Rotate270) == uint32_t(WICBitmapTransformRotate270) &&
              uint32_t(FlipRotate::FlipHorizontal) == uint32_t(WICBitmapTransformFlipHorizontal) &&
              uint32_t(FlipRotate::FlipVertical) == uint32_t(WICBitmapTransformFlipVertical));

WICBitmapTransformOptions transform_options(uint32_t options) { return WICBitmapTransformOptions(options); }

// The fit scaler: 64-bit premultiplied RGBA, then Fant to the target size.
ComPtr<IWICBitmapSource> fit(IWICImagingFactory* factory, IWICBitmapSource* source, PixelSize size) {
    // Premultiplying has to come before the scaler: a fully transparent pixel becomes zero in each
    // channel, so its hidden colour adds nothing when Fant averages it with its neighbours.
    ComPtr<IWICFormatConverter> premultiplied;
    check_hr(factory->CreateFormatConverter(&premultiplied), "WIC premultiply 16");
    check_hr(premultiplied->Initialize(source, GUID_WICPixelFormat64bppPRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom),
             "WIC premultiply 16");
    ComPtr<IWICBitmapScaler> scaler;
    check_hr(factory->CreateBitmapScaler(&scaler), "WIC fit");
    check_hr(scaler->Initialize(premultiplied.Get(), size.width, size.height, WICBitmapInterpolationModeFant),
             "WIC scaled source");
    return scaler;
}

// The form the colour transform takes the pixels of `source` in; as
// decoded when the format cannot be described.
ColourInput transform_input(IWICImagingFactory* factory, IWICBitmapSource* source) {
    WICPixelFormatGUID format{};
    ComPtr<IWICComponentInfo> component;
    ComPtr<IWICPixelFormatInfo2> info;
    WICPixelFormatNumericRepresentation numeric = WICPixelFormatNumericRepresentationUnspecified;
    UINT bits = 0, channels = 0;
    // The chain stops at the first failing call, and the values it fills are read only when all of
    // them succeeded. As() fails here when the component does not offer the pixel format
    // interface.
    if (FAILED(source->GetPixelFormat(&format)) || FAILED(factory->CreateComponentInfo(format, &component)) ||
        FAILED(component.As(&info)) || FAILED(info->GetNumericRepresentation(&numeric)) ||
        FAILED(info->GetBitsPerPixel(&bits)) || FAILED(info->GetChannelCount(&channels)))
        return ColourInput::AsDecoded;
    return colour_transform_input(PixelNumeric(numeric), bits, channels);
}

PixelSize size_of(IWICBitmapSource* source, const char* step) {
    UINT w = 0, h = 0;
    check_hr(source->GetSize(&w, &h), step);
    return {w, h};
}

// Holds the upright picture in bitmap_ and a turned view of it in turned_. turn() has to run
// before draw(), since draw() reads turned_, which is empty after construction.
class WicPicture final : public RetainedPicture {
public:
    WicPicture(ComPtr<IWICImagingFactory> factory, ComPtr<IWICBitmapSource> bitmap)
        : factory_(std::move(factory)), bitmap_(std::move(bitmap)) {}

    PixelSize turn(int32_t rotation) override {
        // Each turn starts from bitmap_, not from the last turned view, so rotations do not add
        // up: turn(90) followed by turn(180) shows the picture at 180. Rotation 0 shares the
        // retained bitmap without a rotator.
        turned_ = rotation == 0
                      ? bitmap_
                      : flip_rotate(factory_.Get(), bitmap_.Get(), transform_options(flip_rotate_for_turn(rotation)),
                                    "WIC rotation", "WIC rotation source");
        return size_of(turned_.Get(), "WIC render size");
    }

    void draw(PixelSize placed, const VisiblePart& visible, const CanvasPixels& canvas) override {
        ComPtr<IWICBitmapSource> source = turned_;
        // `placed` is the size of the whole resized picture, not of its visible part. When it
        // equals the turned size the scaler is skipped and the pixels are not resampled.
        if (size_of(source.Get(), "WIC render size") != placed) source = fit(factory_.Get(), source.Get(), placed);
        ComPtr<IWICFormatConverter> straight;
        // The scaler's output is premultiplied 64-bit RGBA, while the canvas takes straight 32-bit
        // BGRA, so this conversion comes last.
        check_hr(factory_->CreateFormatConverter(&straight), "WIC alpha");
        check_hr(straight->Initialize(source.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom),
                 "WIC straight alpha");
        // The rectangle is in the coordinates of the resized picture; the canvas position enters
        // only through `at` below.
        const WICRect rect{visible.sourceX, visible.sourceY, visible.width, visible.height};
        // The last row counts only its visible pixels, not a full pitch, so the stated size does
        // not run past the canvas when the part ends at the bottom right. With pitch 7680 and a
        // part of 200 x 100 it is 7680 * 99 + 800 = 761120 bytes. The visible part must have at
        // least one row, because height - 1 is converted to an unsigned size.
        const size_t bytes = canvas.pitch * size_t(visible.height - 1) + size_t(visible.width) * 4;
        BYTE* at = canvas.data + size_t(visible.canvasY) * canvas.pitch + size_t(visible.canvasX) * 4;
        // Passing the canvas pitch as the stride puts each copied row directly under the one
        // before it on the canvas.
        check_hr(straight->CopyPixels(&rect, UINT(canvas.pitch), UINT(bytes), at), "WIC pixels");
    }

private:
    ComPtr<IWICImagingFactory> factory_;
    ComPtr<IWICBitmapSource> bitmap_;
    ComPtr<IWICBitmapSource> turned_;
};

class WicPictureOps final : public PictureOps {
public:
    uint32_t orientation(IWICBitmapFrameDecode* frame, const std::wstring&) override {
        ComPtr<IWICMetadataQueryReader> reader;
        // A frame without a metadata reader counts as stored upright; this is not an error.
        if (FAILED(frame->GetMetadataQueryReader(&reader))) return 1;
        PROPVARIANT value;
        PropVariantInit(&value);
        uint32_t orientation = 1;
        // The type is checked before uiVal is read, because PROPVARIANT is a union and another
        // type would give meaningless bits. A failed query, another type or a value outside 1..8
        // leaves the orientation at 1.
        if (SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value)) && value.vt == VT_UI2 &&
            value.uiVal >= 1 && value.uiVal <= 8)
            orientation = value.uiVal;
        // Runs whatever the query returned, freeing anything the value owns; PropVariantInit above
        // makes this valid even when nothing was stored.
        PropVariantClear(&value);
        return orientation;
    }

    ComPtr<IWICBitmapSource> to_srgb(IWICImagingFactory* factory, IWICBitmapSource* source,
                                     IWICColorContext* from) override {
        ComPtr<IWICBitmapSource> input = source;
        // A 48-bit RGB source has 48 > 8 * 3 and is converted first; a 24-bit BGR one goes to the
        // transform as it is.
        if (transform_input(factory, source) == ColourInput::Bgra32) {
            ComPtr<IWICFormatConverter> bgra;
            check_hr(factory->CreateFormatConverter(&bgra), "WIC color input");
            check_hr(bgra->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom),
                     "WIC color input");
            input = bgra;
        }
        ComPtr<IWICColorContext> srgb;
        check_hr(factory->CreateColorContext(&srgb), "WIC sRGB");
        // 1 is the EXIF colour space value for sRGB, the destination of the transform.
        check_hr(srgb->InitializeFromExifColorSpace(1), "WIC sRGB");
        ComPtr<IWICColorTransform> transform;
        check_hr(factory->CreateColorTransformer(&transform), "WIC color");
        // The result has 16 bits per channel with straight alpha; fit() does the premultiplying
        // later if the picture is scaled.
        check_hr(transform->Initialize(input.Get(), from, srgb.Get(), GUID_WICPixelFormat64bppRGBA),
                 "WIC color conversion");
        ComPtr<IWICBitmapSource> converted;
        check_hr(transform.As(&converted), "WIC color source");
        return converted;
    }

    std::unique_ptr<RetainedPicture> retain(IWICImagingFactory* factory, IWICBitmapSource* source, uint32_t orientation,
                                            uint32_t max_side) override {
        ComPtr<IWICBitmapSource> oriented = source;
        // Orientation 1 needs no rotator, and values outside 1..8 are treated like it.
        if (orientation >= 2 && orientation <= 8)
            oriented = flip_rotate(factory, source, transform_options(flip_rotate_for_exif(orientation)),
                                   "WIC orientation", "WIC oriented source");
        // Measured after orienting, so sides 5..8 are already swapped: a stored 4000 x 3000
        // picture with orientation 6 is 3000 x 4000 here, and the limit applies to the size as
        // shown.
        const PixelSize size = size_of(oriented.Get(), "WIC oriented size");
        const PixelSize reduced = reduced_size(size, max_side);
        if (reduced != size) oriented = fit(factory, oriented.Get(), reduced);
        ComPtr<IWICBitmap> bitmap;
        // Caching on load runs the whole chain of decoding, colour conversion, turning and scaling
        // now, so a decoding error can surface at this step. Later draws read the bitmap in memory
        // and not the source.
        check_hr(factory->CreateBitmapFromSource(oriented.Get(), WICBitmapCacheOnLoad, &bitmap), "WIC retained bitmap");
        ComPtr<IWICBitmapSource> retained;
        check_hr(bitmap.As(&retained), "WIC retained source");
        return std::make_unique<WicPicture>(factory, std::move(retained));
    }
};

}  // namespace

std::unique_ptr<PictureOps> make_wic_picture_ops() { return std::make_unique<WicPictureOps>(); }

}  // namespace qz
