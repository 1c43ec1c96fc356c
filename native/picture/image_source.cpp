/*
 * Loads the first frame of a picture file and later paints it on a canvas. load() checks the size
 * and reads the orientation, and a probe stops there; otherwise the pixels pass through colour
 * conversion and then into a retained bitmap that is already oriented and reduced. place() turns
 * that bitmap and stores the rectangle that draw() uses, so it must run before draw() and again
 * whenever the layout or canvas size changes.
 */
#include "native/picture/image_source.h"

#include "native/media/media_error.h"
#include "native/picture/colour_walk.h"

#include <vector>

namespace qz {
namespace {

using Microsoft::WRL::ComPtr;

// The colour context the pixels are converted from, or none.
ComPtr<IWICColorContext> picture_colour_context(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame) {
    UINT count = 0;
    if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0) return nullptr;
    if (count > kMaxColourContexts) throw MediaError("图片色彩配置数量异常。");
    // The ComPtrs own the contexts; raw is a parallel array of borrowed pointers, the form
    // GetColorContexts takes.
    std::vector<ComPtr<IWICColorContext>> contexts(count);
    std::vector<IWICColorContext*> raw(count);
    for (UINT i = 0; i < count; ++i) {
        check_hr(factory->CreateColorContext(&contexts[i]), "WIC profile");
        raw[i] = contexts[i].Get();
    }
    UINT actual = 0;
    check_hr(frame->GetColorContexts(count, raw.data(), &actual), "WIC profile read");
    if (actual > count) throw MediaError("图片色彩配置已改变。");
    ColourWalk walk;
    for (UINT i = 0; i < actual; ++i) {
        WICColorContextType type = WICColorContextUninitialized;
        check_hr(raw[i]->GetType(&type), "WIC profile type");
        UINT space = 0;
        if (type == WICColorContextExifColorSpace) check_hr(raw[i]->GetExifColorSpace(&space), "WIC EXIF color");
        // The cast relies on ColourContextKind having the same numbers as WICColorContextType.
        if (!walk.visit(i, static_cast<ColourContextKind>(type), space)) break;
    }
    return walk.chosen() < 0 ? nullptr : contexts[size_t(walk.chosen())];
}

}  // namespace

std::unique_ptr<ImageSource> ImageSource::load(const wchar_t* path, bool decode, uint32_t max_side) {
    std::unique_ptr<ImageSource> s(new ImageSource());
    check_hr(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&s->factory_)),
             "WIC factory");
    ComPtr<IWICBitmapDecoder> decoder;
    // A null path becomes E_POINTER and so fails like an undecodable file, before the path is used
    // as a string below.
    check_hr(path ? s->factory_->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                           &decoder)
                  : E_POINTER,
             "WIC decode");
    ComPtr<IWICBitmapFrameDecode> frame;
    check_hr(decoder->GetFrame(0, &frame), "WIC frame");
    UINT w = 0, h = 0;
    check_hr(frame->GetSize(&w, &h), "WIC size");
    if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide) throw MediaError("图片尺寸过大");
    s->width_ = w;
    s->height_ = h;

    const std::unique_ptr<PictureOps> ops = make_picture_ops();
    s->orientation_ = ops->orientation(frame.Get(), path);
    if (!decode) return s;

    ComPtr<IWICBitmapSource> source = frame;
    if (ComPtr<IWICColorContext> from = picture_colour_context(s->factory_.Get(), frame.Get()))
        source = ops->to_srgb(s->factory_.Get(), source.Get(), from.Get());
    s->bitmap_ = ops->retain(s->factory_.Get(), source.Get(), s->orientation_, max_side);
    return s;
}

PlacedRect ImageSource::place(int32_t canvas_w, int32_t canvas_h, int32_t rotation, int32_t ox, int32_t oy) {
    if (!bitmap_) return placed_ = {};
    // The turned size decides the fit. A picture shown 600 x 800 and turned by 90 is 800 x 600, so
    // on a 1080 x 1920 canvas it becomes 1080 x 810, and an offset of 100 puts it at y = 555 + 100
    // = 655.
    const PixelSize turned = bitmap_->turn(rotation);
    // The turned picture's own pixel aspect: it is turned already.
    return placed_ = fit_rect(canvas_w, canvas_h, {turned.width, turned.height}, 0, ox, oy);
}

void ImageSource::draw(const CanvasPixels& canvas) {
    // The black comes first because the bitmap writes only its visible part; the bars around it
    // are whatever this fill left.
    fill_opaque_black(canvas);
    if (!bitmap_) return;
    const VisiblePart visible = visible_part(placed_, canvas.width, canvas.height);
    if (visible.empty()) return;
    bitmap_->draw({uint32_t(placed_.width), uint32_t(placed_.height)}, visible, canvas);
    clear_transparent_colour(canvas, visible);
}

}  // namespace qz
