/*
 * Pulls packets from a probed file and turns them into checked, timed frames, one per call of
 * next(). That call goes through decode_with_fallback() to decode_one(), which feeds the decoder
 * until it yields a frame or ends. start() builds the decoder and can run again without hardware,
 * as long as no frame has reached the caller. The counters, the draining flag and the hardware
 * flag describe the decoder in use, and the fallback decides by them. A frame becomes current only
 * after its check and timing succeed.
 */
#include "native/video/video_decoder.h"

#include "native/media/media_error.h"
#include "native/video/video_texts.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <new>

namespace qz {
namespace {

// With a hardware device, the decoder's Direct3D 11 format; otherwise the
// first format that is not a hardware one.
AVPixelFormat choose_pixel_format(AVCodecContext* context, const AVPixelFormat* offered) {
    if (context->hw_device_ctx)
        for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == AV_PIX_FMT_D3D11) return *f;
    // Also reached with a device attached when D3D11 is not offered. The frames then arrive in
    // memory, which decode_with_fallback() notices on the first one.
    for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
        if (d && !(d->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *f;
    }
    return AV_PIX_FMT_NONE;
}

ColourCodes frame_colours(const AVFrame& f) { return {f.color_primaries, f.color_trc, f.colorspace, f.color_range}; }

std::optional<int64_t> hundred_ns(int64_t value, AVRational time_base) {
    // The marker is an ordinary 64-bit number, so it has to be caught before rescaling; an empty
    // result lets frame_timing() fill in a value.
    if (value == AV_NOPTS_VALUE) return std::nullopt;
    return rescale_to_100ns(value, {time_base.num, time_base.den});
}

}  // namespace

VideoDecoder::VideoDecoder(VideoProbe probe, Options options)
    : probe_(std::move(probe)), options_(std::move(options)), packet_(av_packet_alloc()) {
    if (!packet_) throw std::bad_alloc();
    start(true);
}

// Replaces any earlier decoder. The state members are written only after the open succeeds.
void VideoDecoder::start(bool with_hardware) {
    const AVCodecParameters& par = *probe_.stream()->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par.codec_id);
    if (!codec) throw MediaError(video_text::kNoDecoder);
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_) throw std::bad_alloc();
    ff::check(avcodec_parameters_to_context(codec_.get(), &par), video_text::kStepDecoderParameters);
    codec_->pkt_timebase = probe_.stream()->time_base;
    codec_->get_format = choose_pixel_format;
    // Crop exactly: by default FFmpeg rounds a left crop down to keep the
    // planes aligned, and the frame then keeps columns the stream hides.
    codec_->flags |= AV_CODEC_FLAG_UNALIGNED;

    bool hardware = false;
    const bool accelerated = par.codec_id == AV_CODEC_ID_H264 || par.codec_id == AV_CODEC_ID_HEVC;
    if (with_hardware && accelerated && options_.hardwareDevice) {
        if (ff::Buffer device = options_.hardwareDevice()) {
            // The context gets its own reference and releases it when freed; `device` drops the
            // factory's reference at the end of this block.
            codec_->hw_device_ctx = av_buffer_ref(device.get());
            hardware = codec_->hw_device_ctx != nullptr;
        }
    }
    if (with_hardware && options_.treatAsHardware) hardware = true;
    // The GPU decodes a hardware stream; threads only add latency there.
    // The frame waiting to be presented and the last one presented hold
    // two of the decoder's surfaces.
    codec_->thread_count = hardware ? 1 : options_.threads;
    if (hardware) codec_->extra_hw_frames = 2;
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;

    const int opened = avcodec_open2(codec_.get(), codec, nullptr);
    // Retries at most once, because with false `hardware` stays false. The inner call has then set
    // all the state, so this one must not go on.
    if (opened < 0 && hardware) return start(false);
    ff::check(opened, video_text::kStepStartDecoder);
    hardware_ = hardware;
    draining_ = false;
    packetsSent_ = 0;
}

// Receives before it sends: one packet may yield several frames, and the decoder accepts input
// again once it answers EAGAIN.
bool VideoDecoder::decode_one(AVFrame* into) {
    for (;;) {
        if (hardware_ && options_.beforeHardwareReceive) options_.beforeHardwareReceive(packetsSent_, framesDecoded_);
        const int received = avcodec_receive_frame(codec_.get(), into);
        if (received == 0) {
            ++framesDecoded_;
            return true;
        }
        if (received == AVERROR_EOF) return false;
        if (received != AVERROR(EAGAIN)) ff::check(received, video_text::kStepDecodeFrame);
        if (draining_) throw MediaError(video_text::kInvalidDrain);

        for (;;) {
            const int read = av_read_frame(probe_.formatContext.get(), packet_.get());
            if (read == AVERROR_EOF) {
                // A null packet switches the decoder to draining, so frames it still holds for
                // reordering or threading come out before AVERROR_EOF.
                ff::check(avcodec_send_packet(codec_.get(), nullptr), video_text::kStepDrain);
                draining_ = true;
                break;
            }
            ff::check(read, video_text::kStepReadData);
            if (packet_->stream_index != probe_.streamIndex) {
                av_packet_unref(packet_.get());
                continue;
            }
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            // Released before the result is checked, so a throw does not leave the packet's data
            // behind.
            av_packet_unref(packet_.get());
            ff::check(sent, video_text::kStepSubmitData);
            ++packetsSent_;
            break;
        }
    }
}

// Falls back only while nothing has reached the caller. A failure with framesDecoded_ at 0
// restarts in software, and so does a first frame found in memory, when the count is 1. Later
// errors, and errors in software, are passed on.
bool VideoDecoder::decode_with_fallback(AVFrame* into) {
    try {
        const bool decoded = decode_one(into);
        // A hardware start that hands out its first frame in memory decodes
        // on the CPU, on one thread: start again in software with threads.
        if (!decoded || !hardware_ || framesDecoded_ != 1 || gpu_frame(*into)) return decoded;
        av_frame_unref(into);
    } catch (const std::exception&) {
        if (!hardware_ || framesDecoded_ > 0) throw;
    }
    restart_in_software();
    return decode_one(into);
}

bool VideoDecoder::gpu_frame(const AVFrame& frame) const noexcept {
    // Simulated hardware has no device and yields ordinary memory frames, so the option answers
    // instead of the format.
    if (options_.treatAsHardware && hardware_) return !options_.hardwareStartDecodesOnCpu;
    return frame.format == AV_PIX_FMT_D3D11;
}

void VideoDecoder::restart_in_software() {
    AVStream* stream = probe_.stream();
    // Some files do not start at timestamp 0, so the seek aims at the stream's own start. The new
    // decoder needs no flush.
    const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    ff::check(av_seek_frame(probe_.formatContext.get(), probe_.streamIndex, origin, AVSEEK_FLAG_BACKWARD),
              video_text::kStepFallbackSeek);
    start(false);
    framesDecoded_ = 0;  // a frame handed out before is decoded again
}

VideoFrameInfo VideoDecoder::next() {
    VideoFrameInfo info;
    info.duration = probe_.frameDuration;
    // Cleared first, so that after a throw or at the end of the stream no old frame is left to
    // draw.
    current_ = {};

    ff::Frame frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    if (!decode_with_fallback(frame.get())) {
        info.endOfStream = true;
        return info;
    }
    info.hasFrame = true;

    const AVFrame& f = *frame;
    const AVCodecParameters& par = *probe_.stream()->codecpar;
    FrameFacts facts;
    facts.frame = frame_colours(f);
    facts.stream = {par.color_primaries, par.color_trc, par.color_space, par.color_range};
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
    facts.rgbPixels = desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
    facts.hardware = f.format == AV_PIX_FMT_D3D11;
    facts.interlaced = f.interlaced_frame != 0;
    facts.width = f.width;
    facts.height = f.height;
    facts.cropTop = f.crop_top;
    facts.cropBottom = f.crop_bottom;
    facts.cropLeft = f.crop_left;
    facts.cropRight = f.crop_right;
    const FrameCheck check = check_frame(facts, probe_.width, probe_.height);
    // Thrown before nextPts_ and current_ change, so a refused frame neither moves the clock nor
    // can be drawn.
    if (check.refusal) throw MediaError(check.refusal);

    const AVRational tb = probe_.stream()->time_base;
    // nextPts_ carries the end of one frame to the next. A first frame without a timestamp gets 0,
    // and the one after it starts where that duration ends.
    const FrameTiming timing = frame_timing(hundred_ns(f.best_effort_timestamp, tb),
                                            f.pkt_duration > 0 ? hundred_ns(f.pkt_duration, tb) : std::nullopt,
                                            probe_.frameDuration, nextPts_);
    info.pts = timing.pts;
    info.duration = timing.duration;
    nextPts_ = timing.nextPts;
    info.hardware = facts.hardware;
    current_ = {std::move(frame), check, facts.hardware};
    return info;
}

}  // namespace qz
