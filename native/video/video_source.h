#pragma once
// The media session's video: the decoder of the open file on the canvas's
// device, the placer that draws its frames on the canvas, and the frame
// last presented, kept to draw again after a placement change. Owned and
// called by the session's thread.
#include "native/canvas/canvas_backend.h"
#include "native/placement/layout_rules.h"
#include "native/placement/placement.h"
#include "native/video/video_decoder.h"
#include "native/video/video_placer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace qz {

class VideoSource {
public:
    // Opens the video (Part of the session's open): probe, decoder with
    // Direct3D 11 acceleration on the canvas's device where it can, placer
    // for the canvas at `fps` and the layout's rotation and offsets.
    // Throws MediaError.
    static std::unique_ptr<VideoSource> open(std::u16string_view path, CanvasBackend& canvas, int32_t fps,
                                             const LayoutFields& layout);

    // What a present or render did on the canvas.
    struct Drawn {
        PlacedRect placed;
        std::optional<ColorTransfer> colorTransfer;  // set when a frame was drawn
    };

    // qz_media_next.
    VideoFrameInfo next() { return decoder_->next(); }
    // qz_media_present: the frame that waits, placed by the layout, becomes
    // the last frame; nothing when none waits.
    std::optional<Drawn> present(const LayoutFields& layout);
    // qz_media_render: the layout for the placer, and the last frame drawn
    // again if there is one.
    Drawn render(const LayoutFields& layout);

    const VideoProbe& probe() const noexcept { return decoder_->probe(); }
    bool hardware_in_use() const noexcept { return decoder_->hardware_in_use(); }

private:
    VideoSource() = default;
    Drawn draw(const DecodedFrame& frame);

    std::unique_ptr<VideoDecoder> decoder_;
    std::unique_ptr<VideoPlacer> placer_;
    DecodedFrame last_;
};

}  // namespace qz
