#pragma once
// Owners of FFmpeg's objects, one unique_ptr alias per kind, each freed by
// FFmpeg's own function.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace qz::ff {

struct FormatContextDeleter {
    void operator()(AVFormatContext* p) const noexcept { avformat_close_input(&p); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const noexcept { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct BufferDeleter {
    void operator()(AVBufferRef* p) const noexcept { av_buffer_unref(&p); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* p) const noexcept { av_dict_free(&p); }
};
struct ScalerDeleter {
    void operator()(SwsContext* p) const noexcept { sws_freeContext(p); }
};

using FormatContext = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Buffer = std::unique_ptr<AVBufferRef, BufferDeleter>;
using Dictionary = std::unique_ptr<AVDictionary, DictionaryDeleter>;
using Scaler = std::unique_ptr<SwsContext, ScalerDeleter>;

// FFmpeg's text for an error code.
std::string error_text(int code);
// Throws MediaError "<step>: <FFmpeg's text>" when code < 0; answers code.
int check(int code, const char* step);

}  // namespace qz::ff
