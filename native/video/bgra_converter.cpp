/*
 * Each convert() call describes its frame and target as a Setup, rebuilds the swscale context if
 * that differs from the stored one, then scales the whole frame in a single call. The new Setup is
 * stored only once the context is complete.
 */
#include "native/video/bgra_converter.h"

#include "native/media/media_error.h"
#include "native/video/video_texts.h"

namespace qz {
namespace {

// The deprecated full-range formats as their plain YUV forms: the range
// comes from the frame check instead.
AVPixelFormat without_jpeg_range(AVPixelFormat f) noexcept {
    switch (f) {
        case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
        default: return f;
    }
}

}  // namespace

void BgraConverter::convert(const AVFrame& frame, const FrameCheck& colours, uint8_t* dst, size_t pitch, int32_t width,
                            int32_t height) {
    const Setup setup{frame.width,
                      frame.height,
                      without_jpeg_range(static_cast<AVPixelFormat>(frame.format)),
                      width,
                      height,
                      colours.matrixBt709,
                      colours.fullRange};
    if (!scaler_ || !(setup == setup_)) {
        scaler_.reset(sws_getContext(setup.frameWidth, setup.frameHeight, setup.frameFormat, width, height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!scaler_) throw MediaError(video_text::kNoPixelConversion);
        const int* in = sws_getCoefficients(colours.matrixBt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        const int* out = sws_getCoefficients(SWS_CS_DEFAULT);
        // Ranges are 1 for full and 0 for limited. Brightness 0 and contrast and saturation of 1
        // << 16, which is 1.0 in 16.16 fixed point, leave the picture unadjusted.
        const int set =
            sws_setColorspaceDetails(scaler_.get(), in, colours.fullRange ? 1 : 0, out, 1, 0, 1 << 16, 1 << 16);
        if (set < 0) {
            // setup_ still describes the previous context here. Without the reset, a later frame
            // matching that old Setup would be scaled with this half-configured context.
            scaler_.reset();
            ff::check(set, video_text::kStepColourRange);
        }
        setup_ = setup;
    }
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int pitches[4] = {static_cast<int>(pitch), 0, 0, 0};
    const int rows = sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, pitches);
    // sws_scale answers the number of rows written, or a negative error code; both a short picture
    // and an error end here.
    if (rows < height) throw MediaError(video_text::kPixelConversionIncomplete);
}

}  // namespace qz
