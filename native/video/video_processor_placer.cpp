// The shipped build's video placer: the Direct3D 11 video processor on the
// canvas's own device. A hardware frame's decoder texture is the
// processor's input as it is; a software frame goes to BGRA at the video
// size once (libswscale) and up into an upload texture. The processor
// turns, scales and centres the frame into the canvas over opaque black;
// with an offset it draws into an offset canvas first, from which the part
// that stays visible is copied to its moved place. A processor without the
// rotation capability leaves a turned frame to the CPU placer. Input views
// are made once per texture and slice.
#include "native/media/media_error.h"
#include "native/video/bgra_converter.h"
#include "native/video/processor_plan.h"
#include "native/video/video_placer.h"

#include <d3d11_1.h>
#include <wrl/client.h>

#include <vector>

namespace qz {
namespace {

using Microsoft::WRL::ComPtr;

// The constructor fixes what holds for the placer's whole life, place() sets the rotation and the
// target rectangles, and draw() sets the source rectangle and input colours before it blits. The
// settings stay in the processor between calls, so place() has to run before the first draw() and
// again whenever rotation or offset changes. draw() relies on the turn, placed rectangle and
// offset that the last place() left.
class VideoProcessorPlacer final : public VideoPlacer {
public:
    VideoProcessorPlacer(CanvasBackend& canvas, int32_t fps, const VideoProbe& probe) : VideoPlacer(canvas, probe) {
        ID3D11VideoDevice* video = canvas.video_device();
        // Both video interfaces are needed: the device makes the views and the processor, the
        // context sets state and blits. A canvas without either ends here as a MediaError with
        // E_NOINTERFACE.
        if (!video || !canvas.video_context()) throw MediaError(hresult_failure_text("初始化视频缩放", E_NOINTERFACE));
        D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
        content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
        content.InputFrameRate = {UINT(fps), 1};
        content.InputWidth = UINT(videoWidth_);
        content.InputHeight = UINT(videoHeight_);
        content.OutputFrameRate = {UINT(fps), 1};
        content.OutputWidth = canvas.width();
        content.OutputHeight = canvas.height();
        content.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
        check_hr(video->CreateVideoProcessorEnumerator(&content, &enumerator_), "初始化视频缩放");
        D3D11_VIDEO_PROCESSOR_CAPS caps{};
        // A failed capability query counts as no rotation, which leads to the CPU placer instead
        // of an error.
        canRotate_ = SUCCEEDED(enumerator_->GetVideoProcessorCaps(&caps)) &&
                     (caps.FeatureCaps & D3D11_VIDEO_PROCESSOR_FEATURE_CAPS_ROTATION) != 0;
        // Made only without the capability, so cpu_ is null on a processor that rotates, and
        // FrameTurn::Cpu must not be chosen there.
        if (!canRotate_) cpu_ = create_cpu_video_placer(canvas, probe);
        check_hr(video->CreateVideoProcessor(enumerator_.Get(), 0, &processor_), "初始化视频转换");
        // This view belongs to the texture the canvas has now, so draws reach the canvas only
        // while it keeps that texture.
        canvasView_ = output_view(canvas.texture(), "初始化视频输出");

        ID3D11VideoContext* vc = canvas.video_context();
        // With automatic processing left on, a driver may apply enhancements of its own and change
        // the picture's colours.
        vc->VideoProcessorSetStreamAutoProcessingMode(processor_.Get(), 0, FALSE);
        vc->VideoProcessorSetStreamFrameFormat(processor_.Get(), 0, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
        const D3D11_VIDEO_COLOR black{{0.0f, 0.0f, 0.0f, 1.0f}};
        // FALSE says that the colour is given as RGB, not YCbCr. It fills whatever part of the
        // target rectangle the frame leaves uncovered.
        vc->VideoProcessorSetOutputBackgroundColor(processor_.Get(), FALSE, &black);
        vc->VideoProcessorSetOutputAlphaFillMode(processor_.Get(), D3D11_VIDEO_PROCESSOR_ALPHA_FILL_MODE_SOURCE_STREAM,
                                                 0);
        D3D11_VIDEO_PROCESSOR_COLOR_SPACE out{};
        out.RGB_Range = 0;  // full 0..255
        out.Nominal_Range = D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_0_255;
        vc->VideoProcessorSetOutputColorSpace(processor_.Get(), &out);
    }

    PlacedRect place(int32_t layout_rotation, int32_t ox, int32_t oy) override {
        fit(layout_rotation, ox, oy);
        turn_ = frame_turn(rotation_, canRotate_);
        // The CPU placer keeps a placement of its own and needs the same arguments. The
        // processor's state stays as it was, since draw() takes the same branch until the next
        // place().
        if (turn_ == FrameTurn::Cpu) return cpu_->place(layout_rotation, ox, oy);
        // Rotation persists in the processor, so it is set even for an upright frame: the enable
        // flag is then FALSE and clears a turn left by an earlier placement.
        if (canRotate_) {
            ComPtr<ID3D11VideoContext1> vc1;
            check_hr(ComPtr<ID3D11VideoContext>(canvas_.video_context()).As(&vc1), "设置视频旋转");
            // The enum counts clockwise quarter turns from 0, so 270 / 90 = 3 selects the 270
            // degree value. rotation_ has to be 0, 90, 180 or 270.
            vc1->VideoProcessorSetStreamRotation(processor_.Get(), 0, turn_ == FrameTurn::Processor,
                                                 static_cast<D3D11_VIDEO_PROCESSOR_ROTATION>(rotation_ / 90));
        }
        // Made at the first placement with an offset and then kept, so layouts without one never
        // pay for a second texture. It copies the canvas's description, which gives both the same
        // size and format for the region copy in draw().
        if ((ox != 0 || oy != 0) && !offsetCanvas_) {
            D3D11_TEXTURE2D_DESC d{};
            canvas_.texture()->GetDesc(&d);
            check_hr(canvas_.device()->CreateTexture2D(&d, nullptr, &offsetCanvas_), "创建偏移画布");
            offsetView_ = output_view(offsetCanvas_.Get(), "创建偏移视图");
        }
        const LONG W = LONG(canvas_.width()), H = LONG(canvas_.height());
        // Centred without the offset, even when there is one. On a canvas 1920 wide, a picture 608
        // wide runs from (1920 - 608) / 2 = 656 to 1264.
        const RECT dest{(W - placed_.width) / 2, (H - placed_.height) / 2, (W - placed_.width) / 2 + placed_.width,
                        (H - placed_.height) / 2 + placed_.height};
        const RECT whole{0, 0, W, H};
        ID3D11VideoContext* vc = canvas_.video_context();
        vc->VideoProcessorSetStreamDestRect(processor_.Get(), 0, TRUE, &dest);
        // The target is the whole canvas, not just the picture, so each blit also paints the black
        // bars and wipes the previous frame.
        vc->VideoProcessorSetOutputTargetRect(processor_.Get(), TRUE, &whole);
        return placed_;
    }

    void draw(const DecodedFrame& decoded) override {
        if (turn_ == FrameTurn::Cpu) return cpu_->draw(decoded);
        const VisiblePart visible = visible_part(placed_, int32_t(canvas_.width()), int32_t(canvas_.height()));
        if (visible.empty()) {
            canvas_.clear_black();
            return;
        }
        ID3D11Texture2D* input = nullptr;
        UINT slice = 0;
        if (decoded.hardware) {
            // FFmpeg's D3D11 frames carry the texture in data[0] and the array slice, as an
            // integer, in data[1]. The pointer is borrowed: the frame keeps the texture alive
            // during the draw.
            input = reinterpret_cast<ID3D11Texture2D*>(decoded.frame->data[0]);
            slice = UINT(reinterpret_cast<intptr_t>(decoded.frame->data[1]));
        } else {
            input = upload(decoded);
        }
        ID3D11VideoContext* vc = canvas_.video_context();
        // Starts past the crop a hardware frame still carries: with sourceY 8 and a video height
        // of 1080 it covers rows 8 to 1088. For a software frame check_frame leaves both starts at
        // 0, which matches the upload texture.
        const RECT source{LONG(decoded.check.sourceX), LONG(decoded.check.sourceY),
                          LONG(decoded.check.sourceX + videoWidth_), LONG(decoded.check.sourceY + videoHeight_)};
        vc->VideoProcessorSetStreamSourceRect(processor_.Get(), 0, TRUE, &source);
        D3D11_VIDEO_PROCESSOR_COLOR_SPACE in{};
        // A software frame is already full-range BGRA here, whatever range its source had, so only
        // a hardware frame's own range counts.
        in.Nominal_Range = (!decoded.hardware || decoded.check.fullRange) ? D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_0_255
                                                                          : D3D11_VIDEO_PROCESSOR_NOMINAL_RANGE_16_235;
        in.YCbCr_Matrix = decoded.check.matrixBt709 ? 1 : 0;
        vc->VideoProcessorSetStreamColorSpace(processor_.Get(), 0, &in);

        // Decoder textures can be arrays, so the slice is part of the key. The upload texture is
        // created once, so software frames keep meeting the same entry.
        const ComPtr<ID3D11VideoProcessorInputView>& inputView = inputViews_.get(input, slice, [&] {
            D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC iv{};
            iv.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
            iv.Texture2D.ArraySlice = slice;
            ComPtr<ID3D11VideoProcessorInputView> view;
            check_hr(canvas_.video_device()->CreateVideoProcessorInputView(input, enumerator_.Get(), &iv, &view),
                     "创建视频帧视图");
            return view;
        });
        D3D11_VIDEO_PROCESSOR_STREAM stream{};
        stream.Enable = TRUE;
        stream.pInputSurface = inputView.Get();
        // Without an offset the blit goes straight to the canvas and covers all of it, so no
        // clearing is needed on that path.
        const bool offset = offsetX_ != 0 || offsetY_ != 0;
        check_hr(vc->VideoProcessorBlt(processor_.Get(), offset ? offsetView_.Get() : canvasView_.Get(), 0, 1, &stream),
                 "转换视频帧");
        if (offset) {
            // The fitted frame lies centred in the offset canvas: the box
            // of the visible part, moved back by the offset.
            canvas_.clear_black();
            // With the picture at 656 to 1264 and an offset of -800, it moves to -144 and 464
            // columns stay visible from canvas column 0. The box then starts at 0 + 800 = 800 and
            // ends at 1264, the right part of the centred picture.
            const D3D11_BOX box{UINT(visible.canvasX - offsetX_),
                                UINT(visible.canvasY - offsetY_),
                                0,
                                UINT(visible.canvasX - offsetX_ + visible.width),
                                UINT(visible.canvasY - offsetY_ + visible.height),
                                1};
            canvas_.context()->CopySubresourceRegion(canvas_.texture(), 0, UINT(visible.canvasX), UINT(visible.canvasY),
                                                     0, offsetCanvas_.Get(), 0, &box);
        }
    }

private:
    // Views are tied to the enumerator, so it must exist before the first call. The step names the
    // failing stage in the error text.
    ComPtr<ID3D11VideoProcessorOutputView> output_view(ID3D11Texture2D* texture, const char* step) {
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC d{};
        d.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
        ComPtr<ID3D11VideoProcessorOutputView> view;
        check_hr(canvas_.video_device()->CreateVideoProcessorOutputView(texture, enumerator_.Get(), &d, &view), step);
        return view;
    }

    // A software frame as BGRA at the video size in the upload texture.
    ID3D11Texture2D* upload(const DecodedFrame& decoded) {
        const size_t pitch = size_t(videoWidth_) * 4;
        // The video size is fixed, so this allocates for the first software frame and reuses the
        // memory afterwards.
        bgra_.resize(pitch * size_t(videoHeight_));
        converter_.convert(*decoded.frame, decoded.check, bgra_.data(), pitch, videoWidth_, videoHeight_);
        // One texture serves the whole video, as check_frame refuses frames whose size differs
        // from the stream's.
        if (!uploadTexture_) {
            const CD3D11_TEXTURE2D_DESC d(DXGI_FORMAT_B8G8R8A8_UNORM, UINT(videoWidth_), UINT(videoHeight_), 1, 1,
                                          D3D11_BIND_RENDER_TARGET);
            check_hr(canvas_.device()->CreateTexture2D(&d, nullptr, &uploadTexture_), "创建软件解码上传纹理");
        }
        // The data is taken before the call returns, so bgra_ may be overwritten by the next
        // frame.
        canvas_.context()->UpdateSubresource(uploadTexture_.Get(), 0, nullptr, bgra_.data(), UINT(pitch), 0);
        return uploadTexture_.Get();
    }

    ComPtr<ID3D11VideoProcessorEnumerator> enumerator_;
    ComPtr<ID3D11VideoProcessor> processor_;
    ComPtr<ID3D11VideoProcessorOutputView> canvasView_;
    ComPtr<ID3D11VideoProcessorOutputView> offsetView_;
    // Null, like its view, until a placement with an offset is made.
    ComPtr<ID3D11Texture2D> offsetCanvas_;
    ComPtr<ID3D11Texture2D> uploadTexture_;
    std::vector<uint8_t> bgra_;
    BgraConverter converter_;
    InputViewCache<ComPtr<ID3D11VideoProcessorInputView>> inputViews_;
    bool canRotate_ = false;            // the processor's rotation capability
    FrameTurn turn_ = FrameTurn::None;  // who turns the frames drawn now
    std::unique_ptr<VideoPlacer> cpu_;  // turns them where the processor cannot
};

}  // namespace

std::unique_ptr<VideoPlacer> create_processor_video_placer(CanvasBackend& canvas, int32_t fps,
                                                           const VideoProbe& probe) {
    return std::make_unique<VideoProcessorPlacer>(canvas, fps, probe);
}

}  // namespace qz
