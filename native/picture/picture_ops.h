#pragma once
// The steps of the picture pipeline that differ between the shipped build
// (the imaging component does them: metadata query, flip-rotator, 64-bit
// premultiplied Fant scaling, colour transform) and the Wine test build,
// whose imaging component lacks them (CPU code of our own; colour passes
// through). Everything else of the pipeline is common (image_source.cpp).
// One selection point: picture_ops_factory.cpp.
#include "native/placement/canvas_blit.h"
#include "native/placement/placement.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz {

// The picture as loaded: decoded, converted to sRGB, oriented and reduced,
// held in memory (the file is not read again).
class RetainedPicture {
public:
    virtual ~RetainedPicture() = default;
    // Prepares the picture turned clockwise by `rotation` (0, 90, 180, 270)
    // for the next draw; answers the turned size.
    virtual PixelSize turn(int32_t rotation) = 0;
    // Draws the turned picture resized to `placed`: the `visible` part of it
    // goes to its place on `canvas`, in straight-alpha BGRA, copied (not
    // blended). Nothing else of the canvas is written.
    virtual void draw(PixelSize placed, const VisiblePart& visible, const CanvasPixels& canvas) = 0;
};

class PictureOps {
public:
    virtual ~PictureOps() = default;
    // EXIF orientation of the frame, 1..8; 1 when it has none.
    virtual uint32_t orientation(IWICBitmapFrameDecode* frame, const std::wstring& path) = 0;
    // The pixels of `source` converted from colour context `from` to sRGB.
    virtual Microsoft::WRL::ComPtr<IWICBitmapSource> to_srgb(IWICImagingFactory* factory, IWICBitmapSource* source,
                                                             IWICColorContext* from) = 0;
    // Orients (EXIF 1..8) and reduces (larger side at most max_side) the
    // picture and keeps it in memory.
    virtual std::unique_ptr<RetainedPicture> retain(IWICImagingFactory* factory, IWICBitmapSource* source,
                                                    uint32_t orientation, uint32_t max_side) = 0;
};

// The build's picture operations.
std::unique_ptr<PictureOps> make_picture_ops();

// The two implementations; only picture_ops_factory.cpp chooses.
std::unique_ptr<PictureOps> make_wic_picture_ops();
std::unique_ptr<PictureOps> make_standin_picture_ops();

}  // namespace qz
