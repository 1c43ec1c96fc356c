#pragma once
// The session's video: a probed file decoded frame by frame on the calling
// thread, through Direct3D 11 video acceleration on the canvas's device
// where the decoder can, in software otherwise. A hardware decode that
// fails before its first frame starts again from the beginning in
// software; so does one whose decoder hands out frames in memory although a
// device is attached (the GPU cannot decode the stream), so that software
// frames are always decoded with FFmpeg's threads. Every frame is checked
// (HDR, interlaced, size, crop, colour matrix) and timed in 100 ns units. The decoder is never rewound: after
// the last frame every call reports the end of the stream.
#include "native/video/ffmpeg_handles.h"
#include "native/video/video_probe.h"
#include "native/video/video_rules.h"

#include <cstdint>
#include <functional>

namespace qz {

// What qz_media_next reports of one call.
struct VideoFrameInfo {
    int64_t pts = 0;       // 100 ns
    int64_t duration = 0;  // 100 ns
    bool hasFrame = false;
    bool endOfStream = false;
    bool hardware = false;
};

// A decoded frame waiting to be drawn, with what its check found.
struct DecodedFrame {
    ff::Frame frame;
    FrameCheck check;
    bool hardware = false;
};

class VideoDecoder {
public:
    struct Options {
        // The hardware decoder's device context (FFmpeg's D3D11VA device on
        // the canvas's device), or null when none can be made: the decoder
        // then decodes in software. Not set: software.
        std::function<ff::Buffer()> hardwareDevice;
        // Decoding threads of the software decoder; 0 lets FFmpeg choose.
        int threads = 0;
        // Test hook: the first decoder start counts as a hardware start
        // (without a device) and `beforeHardwareReceive` runs before every
        // receive while that decoder is in use; what it throws is a failed
        // hardware decode.
        bool treatAsHardware = false;
        // Test hook, with treatAsHardware: that start's frames count as
        // frames the GPU did not decode (a decoder that falls back to the
        // CPU by itself although a device is attached).
        bool hardwareStartDecodesOnCpu = false;
        std::function<void(uint32_t packetsSent, uint64_t framesDecoded)> beforeHardwareReceive;
    };

    // Starts the decoder on the probed stream. Throws MediaError.
    VideoDecoder(VideoProbe probe, Options options);
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // next_frame: decodes one frame, which becomes the current frame (one
    // decoded before and never taken is dropped), checks and times it.
    // Throws MediaError for a refused frame or a failed decode.
    VideoFrameInfo next();
    // The current frame, for drawing; empty when none waits.
    DecodedFrame take_current() noexcept { return std::move(current_); }
    bool has_current() const noexcept { return current_.frame != nullptr; }

    const VideoProbe& probe() const noexcept { return probe_; }
    bool hardware_in_use() const noexcept { return hardware_; }
    uint64_t frames_decoded() const noexcept { return framesDecoded_; }
    // The decoder's thread count as opened (0: FFmpeg's choice).
    int decoding_threads() const noexcept { return codec_->thread_count; }

private:
    void start(bool with_hardware);
    // The pump: one frame, or null at the end of the stream.
    bool decode_one(AVFrame* into);
    bool decode_with_fallback(AVFrame* into);
    // Whether a frame came from the GPU.
    bool gpu_frame(const AVFrame& frame) const noexcept;
    void restart_in_software();

    VideoProbe probe_;
    Options options_;
    ff::CodecContext codec_;
    ff::Packet packet_;
    DecodedFrame current_;
    bool hardware_ = false;
    bool draining_ = false;
    uint32_t packetsSent_ = 0;
    uint64_t framesDecoded_ = 0;
    int64_t nextPts_ = 0;
};

}  // namespace qz
