/*
 * Turns a UTF-16 path into an open demuxer with one accepted video stream. The path becomes UTF-8,
 * FFmpeg opens the file and reads its stream information, and the best video stream must then pass
 * the codec, size and HDR checks before its geometry and timing are filled in. A refusal or failed
 * FFmpeg call leaves as MediaError, so a caller holds either a checked probe or none.
 */
#include "native/video/video_probe.h"

#include "native/media/media_error.h"
#include "native/video/video_path.h"
#include "native/video/video_texts.h"

namespace qz {
namespace {

ColourCodes stream_colours(const AVCodecParameters& p) {
    return {p.color_primaries, p.color_trc, p.color_space, p.color_range};
}

}  // namespace

VideoProbe open_video(std::u16string_view path) {
    const auto utf8 = utf8_from_utf16(path);
    if (!utf8) throw MediaError(video_text::kInvalidPath);

    AVDictionary* raw = nullptr;
    av_dict_set(&raw, "protocol_whitelist", "file", 0);
    ff::Dictionary options(raw);

    VideoProbe probe;
    AVFormatContext* context = nullptr;
    // avformat_open_input frees the dictionary it is given and hands back one with the options it
    // did not use. Ownership therefore leaves the wrapper for the call and returns before check()
    // can throw.
    raw = options.release();
    const int opened = avformat_open_input(&context, utf8->c_str(), nullptr, &raw);
    options.reset(raw);
    ff::check(opened, video_text::kStepOpen);
    probe.formatContext.reset(context);
    ff::check(avformat_find_stream_info(context, nullptr), video_text::kStepStreamInfo);
    probe.streamIndex =
        ff::check(av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), video_text::kStepChooseStream);

    AVStream* stream = probe.stream();
    const AVCodecParameters& par = *stream->codecpar;
    if (par.codec_id != AV_CODEC_ID_H264 && par.codec_id != AV_CODEC_ID_HEVC)
        throw MediaError(video_text::kUnsupportedCodec);
    if (Refusal r = check_video_size(par.width, par.height)) throw MediaError(r);
    if (is_hdr(stream_colours(par))) throw MediaError(video_text::kHdr);
    probe.width = par.width;
    probe.height = par.height;

    const AVRational sar = av_guess_sample_aspect_ratio(context, stream, nullptr);
    // An unknown aspect comes back as 0/1 and leaves the 1:1 default. With 4:3 pixels, 1440x1080
    // gives an aspect of 1.778.
    if (sar.num > 0 && sar.den > 0) probe.sampleAspect = {sar.num, sar.den};
    probe.aspect = display_aspect(probe.sampleAspect, probe.width, probe.height);

    size_t matrixSize = 0;
    if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize)) {
        // A stream without a matrix keeps rotation 0; one whose matrix is refused fails the whole
        // open.
        const DisplayRotation r = rotation_from_display_matrix(matrix, matrixSize);
        if (r.refusal) throw MediaError(r.refusal);
        probe.rotation = r.degrees;
    }

    const AVRational rate = av_guess_frame_rate(context, stream, nullptr);
    probe.frameRate = frame_rate_or_default({rate.num, rate.den});
    probe.frameDuration = frame_duration_100ns(probe.frameRate);

    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (static_cast<int>(i) != probe.streamIndex) context->streams[i]->discard = AVDISCARD_ALL;
    return probe;
}

}  // namespace qz
