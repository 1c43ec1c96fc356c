// The CPU video placer: frames are converted by libswscale straight to BGRA
// at the placed size (a hardware frame comes down to memory first), turned
// on the CPU when the total rotation asks for it, and written into the
// canvas through its CPU access, over opaque black. Same placement rule as
// the video processor. The Wine test build, whose runtime has neither a
// video device nor a video processor, places every frame with it; the
// shipped build turns frames with it where the video processor cannot
// rotate.
#include "native/media/media_error.h"
#include "native/picture/orientation.h"
#include "native/placement/bgra_image.h"
#include "native/placement/canvas_blit.h"
#include "native/video/bgra_converter.h"
#include "native/video/video_placer.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace qz {
namespace {

// The part of the canvas at (x, y) of w x h, as a canvas of its own.
CanvasPixels region(const CanvasPixels& c, int32_t x, int32_t y, int32_t w, int32_t h) {
    return {c.data + size_t(y) * c.pitch + size_t(x) * 4, c.pitch, w, h};
}

// Opaque black everywhere but the rectangle (which lies on the canvas).
void fill_black_around(const CanvasPixels& c, const VisiblePart& v) {
    fill_opaque_black(region(c, 0, 0, c.width, v.canvasY));
    fill_opaque_black(region(c, 0, v.canvasY + v.height, c.width, c.height - v.canvasY - v.height));
    fill_opaque_black(region(c, 0, v.canvasY, v.canvasX, v.height));
    fill_opaque_black(region(c, v.canvasX + v.width, v.canvasY, c.width - v.canvasX - v.width, v.height));
}

class CpuVideoPlacer final : public VideoPlacer {
public:
    CpuVideoPlacer(CanvasBackend& canvas, const VideoProbe& probe) : VideoPlacer(canvas, probe) {}

    PlacedRect place(int32_t layout_rotation, int32_t ox, int32_t oy) override { return fit(layout_rotation, ox, oy); }

    void draw(const DecodedFrame& decoded) override {
        const AVFrame& frame = software_frame(decoded);
        const VisiblePart visible = visible_part(placed_, int32_t(canvas_.width()), int32_t(canvas_.height()));
        if (visible.empty()) {
            canvas_.clear_black();
            return;
        }
        // Upright and wholly on the canvas: converted straight into it.
        if (rotation_ == 0 && visible.width == placed_.width && visible.height == placed_.height) {
            CanvasWrite write(canvas_);
            const CanvasPixels& c = write.pixels();
            converter_.convert(frame, decoded.check, region(c, visible.canvasX, visible.canvasY, 0, 0).data, c.pitch,
                               placed_.width, placed_.height);
            fill_black_around(c, visible);
            write.commit();
            return;
        }
        // Otherwise the placed picture first, then its visible part.
        const bool across = rotation_ % 180 == 90;
        const auto w = uint32_t(across ? placed_.height : placed_.width);
        const auto h = uint32_t(across ? placed_.width : placed_.height);
        if (placedImage_.width != w || placedImage_.height != h) placedImage_ = BgraImage(w, h);
        converter_.convert(frame, decoded.check, placedImage_.pixels.data(), placedImage_.pitch(), int32_t(w),
                           int32_t(h));
        const BgraImage turned = rotation_ ? orient(placedImage_, orientation_for_rotation(rotation_)) : BgraImage();
        const BgraImage& shown = rotation_ ? turned : placedImage_;
        CanvasWrite write(canvas_);
        fill_opaque_black(write.pixels());
        copy_visible(write.pixels(), visible, shown.pixels.data(), shown.pitch());
        write.commit();
    }

private:
    // A hardware frame comes down to memory first, cropped as its check
    // says.
    const AVFrame& software_frame(const DecodedFrame& decoded) {
        if (!decoded.hardware) return *decoded.frame;
        if (!downloaded_) downloaded_.reset(av_frame_alloc());
        if (!downloaded_) throw std::bad_alloc();
        av_frame_unref(downloaded_.get());
        ff::check(av_hwframe_transfer_data(downloaded_.get(), decoded.frame.get(), 0), "转换视频帧");
        downloaded_->crop_left = size_t(decoded.check.sourceX);
        downloaded_->crop_top = size_t(decoded.check.sourceY);
        downloaded_->crop_right = size_t(downloaded_->width - decoded.check.sourceX - videoWidth_);
        downloaded_->crop_bottom = size_t(downloaded_->height - decoded.check.sourceY - videoHeight_);
        ff::check(av_frame_apply_cropping(downloaded_.get(), AV_FRAME_CROP_UNALIGNED), "转换视频帧");
        return *downloaded_;
    }

    BgraConverter converter_;
    BgraImage placedImage_;
    ff::Frame downloaded_;
};

}  // namespace

std::unique_ptr<VideoPlacer> create_cpu_video_placer(CanvasBackend& canvas, const VideoProbe& probe) {
    return std::make_unique<CpuVideoPlacer>(canvas, probe);
}

}  // namespace qz
