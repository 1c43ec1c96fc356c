#pragma once
// A software-decoded frame to 8-bit BGRA (opaque) at a chosen size with
// libswscale: bilinear, accurate rounding, the colour matrix and input
// range that the frame check found, full-range output. The converter is
// kept between frames and made again only when the frame's format, size
// or colours, or the target size, change.
#include "native/video/ffmpeg_handles.h"
#include "native/video/video_rules.h"

#include <cstddef>
#include <cstdint>

namespace qz {

class BgraConverter {
public:
    // Writes width x height BGRA pixels at dst, rows `pitch` bytes apart.
    // Throws MediaError: "无法初始化视频像素转换。", "设置视频色彩范围: ..."
    // or "视频像素转换未完成。".
    void convert(const AVFrame& frame, const FrameCheck& colours, uint8_t* dst, size_t pitch, int32_t width,
                 int32_t height);

private:
    struct Setup {
        int32_t frameWidth = 0;
        int32_t frameHeight = 0;
        AVPixelFormat frameFormat = AV_PIX_FMT_NONE;
        int32_t width = 0;
        int32_t height = 0;
        bool bt709 = false;
        bool fullRange = false;
        friend bool operator==(const Setup&, const Setup&) = default;
    };
    ff::Scaler scaler_;
    Setup setup_;
};

}  // namespace qz
