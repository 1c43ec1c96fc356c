/*
 * Joins a decoder and a placer into one video drawn on a canvas. present() takes the waiting
 * frame, places and draws it, and keeps it in last_, while render() places again and redraws that
 * kept frame. Placement precedes drawing in both.
 */
#include "native/video/video_source.h"

#include "native/video/d3d11va_device.h"

namespace qz {

std::unique_ptr<VideoSource> VideoSource::open(std::u16string_view path, CanvasBackend& canvas, int32_t fps,
                                               const LayoutFields& layout) {
    // The device callback captures the canvas by reference, so the canvas must outlive the
    // decoder.
    VideoDecoder::Options options;
    // Only a canvas with a video device can take decoded textures as the
    // video processor's input.
    if (canvas.video_device()) options.hardwareDevice = [&canvas] { return d3d11va_device(canvas.device()); };
    std::unique_ptr<VideoSource> source(new VideoSource);
    source->decoder_ = std::make_unique<VideoDecoder>(open_video(path), std::move(options));
    // Needs the decoder first, because probe() reads from it.
    source->placer_ =
        create_video_placer(canvas, fps, source->probe(), layout.rotation, layout.offsetX, layout.offsetY);
    return source;
}

std::optional<VideoSource::Drawn> VideoSource::present(const LayoutFields& layout) {
    if (!decoder_->has_current()) return std::nullopt;
    DecodedFrame frame = decoder_->take_current();
    placer_->place(layout.rotation, layout.offsetX, layout.offsetY);
    Drawn drawn = draw(frame);
    // Stored after drawing, so an exception leaves the earlier frame in last_.
    last_ = std::move(frame);
    return drawn;
}

VideoSource::Drawn VideoSource::render(const LayoutFields& layout) {
    const PlacedRect placed = placer_->place(layout.rotation, layout.offsetX, layout.offsetY);
    if (!last_.frame) return {placed, std::nullopt};
    return draw(last_);
}

VideoSource::Drawn VideoSource::draw(const DecodedFrame& frame) {
    placer_->draw(frame);
    return {placer_->placed(), frame.check.transfer};
}

}  // namespace qz
