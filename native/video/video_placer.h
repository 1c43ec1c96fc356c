#pragma once
// Draws decoded video frames onto the media canvas: turned by the video's
// own rotation plus the layout's, fitted keeping the display aspect,
// centred, moved by the layout's offsets and clipped, over opaque black.
// The shipped build draws with the Direct3D 11 video processor on the
// canvas's device, so hardware frames never leave the GPU (a turn the
// processor cannot do goes through the CPU placer); the Wine test build,
// whose runtime has no video device, converts software frames to BGRA at
// the placed size with libswscale and writes them into the canvas the CPU
// maps. One selection point: video_placer_factory.cpp.
#include "native/canvas/canvas_backend.h"
#include "native/placement/placement.h"
#include "native/video/video_decoder.h"
#include "native/video/video_probe.h"

#include <cstdint>
#include <memory>

namespace qz {

// The video's display aspect as an exact ratio: sample aspect x coded size.
Aspect video_aspect(const VideoProbe& probe) noexcept;

class VideoPlacer {
public:
    virtual ~VideoPlacer() = default;
    VideoPlacer(const VideoPlacer&) = delete;
    VideoPlacer& operator=(const VideoPlacer&) = delete;

    // place_video: the layout's rotation (clockwise degrees) and offsets
    // for the frames drawn from now on; answers where they land. Throws
    // MediaError.
    virtual PlacedRect place(int32_t layout_rotation, int32_t ox, int32_t oy) = 0;
    // draw_video_frame: one checked frame onto the canvas. Throws
    // MediaError; the canvas then keeps what it showed before where the
    // build can.
    virtual void draw(const DecodedFrame& frame) = 0;
    // Where frames land now.
    const PlacedRect& placed() const noexcept { return placed_; }

protected:
    VideoPlacer(CanvasBackend& canvas, const VideoProbe& probe) noexcept;
    // fit_rect for the layout, with the total rotation it used.
    PlacedRect fit(int32_t layout_rotation, int32_t ox, int32_t oy);

    CanvasBackend& canvas_;
    const int32_t videoWidth_;
    const int32_t videoHeight_;
    const int32_t videoRotation_;
    const Aspect aspect_;
    int32_t rotation_ = 0;  // total, 0..359
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    PlacedRect placed_;
};

// The build's placer for a video of `probe` on `canvas` at `fps`, set up
// for the layout's rotation and offsets. Throws MediaError with the failed
// step ("初始化视频缩放", "初始化视频转换", "初始化视频输出", ...).
std::unique_ptr<VideoPlacer> create_video_placer(CanvasBackend& canvas, int32_t fps, const VideoProbe& probe,
                                                 int32_t layout_rotation, int32_t ox, int32_t oy);

// The two implementations; only video_placer_factory.cpp chooses (and the
// processor placer falls back on the CPU one to turn frames).
std::unique_ptr<VideoPlacer> create_processor_video_placer(CanvasBackend& canvas, int32_t fps, const VideoProbe& probe);
std::unique_ptr<VideoPlacer> create_cpu_video_placer(CanvasBackend& canvas, const VideoProbe& probe);

}  // namespace qz
