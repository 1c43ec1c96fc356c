#pragma once
// A still picture file (PNG, JPEG, BMP, GIF, TIFF: what the imaging
// component decodes) made ready for the media canvas: decoded on the calling
// thread (COM initialised), its EXIF orientation honoured, its colour
// profile converted to sRGB, reduced to the canvas and kept in memory. Or,
// for the media probe, only its stored size and orientation.
#include "native/picture/picture_ops.h"
#include "native/placement/canvas_blit.h"
#include "native/placement/placement.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz {

// The largest stored side accepted; larger (or empty) pictures are refused
// with "图片尺寸过大".
inline constexpr uint32_t kMaxPictureSide = 32768;

class ImageSource {
public:
    // load_picture. decode false: the probe (size and orientation only);
    // true: the whole pipeline, the larger side limited to max_side. Throws
    // MediaError with the failed step's text.
    static std::unique_ptr<ImageSource> load(const wchar_t* path, bool decode, uint32_t max_side);

    // The first frame's stored size, before orientation, and its EXIF
    // orientation 1..8.
    uint32_t width() const noexcept { return width_; }
    uint32_t height() const noexcept { return height_; }
    uint32_t orientation() const noexcept { return orientation_; }

    // render_picture, in two steps so that a failure leaves the canvas as it
    // was: place() turns the picture by the layout's rotation and fits it on
    // a canvas_w x canvas_h canvas, moved by (ox, oy), answering where it
    // lands; draw() then writes the whole canvas: opaque black with the
    // visible part of the placed picture, fully transparent pixels without
    // colour. A probe has nothing to place.
    PlacedRect place(int32_t canvas_w, int32_t canvas_h, int32_t rotation, int32_t ox, int32_t oy);
    void draw(const CanvasPixels& canvas);

private:
    ImageSource() = default;

    Microsoft::WRL::ComPtr<IWICImagingFactory> factory_;
    std::unique_ptr<RetainedPicture> bitmap_;  // none after a probe
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t orientation_ = 1;
    PlacedRect placed_;
};

}  // namespace qz
