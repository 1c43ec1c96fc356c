#pragma once
// Opening a video file: FFmpeg's demuxer on a local file only (protocol
// whitelist "file"), its best video stream checked against what the cameras
// can show faithfully, and the stream's size, display rotation, display
// aspect and frame rate. The media probe stops here; the decoder goes on
// from it. Every other stream is discarded, so the demuxer drops its
// packets.
#include "native/video/ffmpeg_handles.h"
#include "native/video/video_rules.h"

#include <cstdint>
#include <string_view>

namespace qz {

struct VideoProbe {
    ff::FormatContext formatContext;
    int streamIndex = -1;
    int32_t width = 0;  // coded picture size, 1..8192
    int32_t height = 0;
    int32_t rotation = 0;         // clockwise display rotation 0, 90, 180, 270
    Rational sampleAspect{1, 1};  // pixel width : height, 1:1 when unknown
    double aspect = 1.0;          // sample aspect x width / height
    Rational frameRate{30, 1};
    int64_t frameDuration = 333333;  // 100 ns

    AVStream* stream() const noexcept { return formatContext->streams[streamIndex]; }
};

// open_video. Throws MediaError: "视频路径无效。" for a path with an
// unpaired surrogate, "<step>: <FFmpeg's text>" for a failed FFmpeg call,
// or the refusal's text.
VideoProbe open_video(std::u16string_view path);

}  // namespace qz
