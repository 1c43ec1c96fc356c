/*
 * Works out where the video lands on the canvas: fit() adds the video's rotation to the layout's
 * and keeps rotation, offsets and rectangle for later drawing.
 */
#include "native/video/video_placer.h"

namespace qz {

Aspect video_aspect(const VideoProbe& probe) noexcept {
    return {static_cast<uint64_t>(probe.sampleAspect.num) * static_cast<uint64_t>(probe.width),
            static_cast<uint64_t>(probe.sampleAspect.den) * static_cast<uint64_t>(probe.height)};
}

VideoPlacer::VideoPlacer(CanvasBackend& canvas, const VideoProbe& probe) noexcept
    : canvas_(canvas),
      videoWidth_(probe.width),
      videoHeight_(probe.height),
      videoRotation_(probe.rotation),
      aspect_(video_aspect(probe)) {}

PlacedRect VideoPlacer::fit(int32_t layout_rotation, int32_t ox, int32_t oy) {
    // Widened before adding, so the sum cannot overflow whatever the layout's rotation.
    rotation_ = normalized_rotation(int64_t{layout_rotation} + videoRotation_);
    offsetX_ = ox;
    offsetY_ = oy;
    placed_ = fit_rect(int32_t(canvas_.width()), int32_t(canvas_.height()), aspect_, rotation_, ox, oy);
    return placed_;
}

}  // namespace qz
