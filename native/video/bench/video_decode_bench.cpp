// Decode speed of the 1080p fixtures (H.264 and HEVC, 300 frames each):
// FFmpeg's own loop (read, send, receive, swscale to BGRA at the video
// size) against the video source, decoding only and decoding and placing
// every frame on a 1920 x 1080 canvas of the build (Windows), with the
// same decoding threads, as frames per second and process CPU per frame.
#include "native/video/bench/bench_clock.h"
#include "native/video/ffmpeg_handles.h"
#include "native/video/tests/video_fixture.h"
#include "native/video/video_decoder.h"
#include "native/video/video_probe.h"
#ifdef _WIN32
#include "native/canvas/canvas_backend.h"
#include "native/video/video_source.h"
#endif

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

using namespace qz;

// The anchor: FFmpeg alone, decode and conversion to BGRA.
int ffmpeg_decode_and_convert(const std::u16string& path, int threads) {
    // Opened through the same probe as the video source, so both sides read the same stream of the
    // file.
    VideoProbe probe = open_video(path);
    const AVCodecParameters* par = probe.stream()->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    ff::CodecContext ctx(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(ctx.get(), par);
    // Both thread fields must be set before avcodec_open2, which reads them. A count of 0 lets
    // FFmpeg choose the number.
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) throw std::runtime_error("avcodec_open2");
    ff::Packet packet(av_packet_alloc());
    ff::Frame frame(av_frame_alloc());
    ff::Scaler scaler;
    // Tightly packed rows, reused for every frame: 1920 x 1080 x 4 = 8,294,400 bytes. The cast
    // comes first so that the product is computed in size_t.
    std::vector<uint8_t> bgra(size_t(par->width) * par->height * 4);
    int frames = 0;
    // One packet may yield no frame or several, since frame threads hold frames back, so this
    // takes all that are ready. Any non-zero code, such as "needs more input" or "end", stops the
    // loop.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            // sws_getCachedContext returns the context it was given or frees it and makes another.
            // The owner must therefore release it first, or the old one would be freed twice.
            scaler.reset(sws_getCachedContext(
                scaler.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), par->width,
                par->height, AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
            uint8_t* dst[4] = {bgra.data()};
            int pitch[4] = {par->width * 4};
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, dst, pitch);
            ++frames;
        }
    };
    while (av_read_frame(probe.formatContext.get(), packet.get()) >= 0) {
        if (packet->stream_index == probe.streamIndex) avcodec_send_packet(ctx.get(), packet.get());
        // av_read_frame does not free the previous contents of the packet, so each one is
        // unreferenced, also those of other streams.
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet puts the decoder into draining; without it the frames still held back would be
    // missing from the count.
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    return frames;
}

// Takes each frame and drops it at once, with no conversion to BGRA, so this figure covers less
// work than the anchor's.
int source_decode(const std::u16string& path, int threads) {
    VideoDecoder::Options options;
    options.threads = threads;
    VideoDecoder decoder(open_video(path), options);
    int frames = 0;
    while (decoder.next().hasFrame) {
        DecodedFrame f = decoder.take_current();
        ++frames;
    }
    return frames;
}

#ifdef _WIN32
// The layout takes its size from the canvas, and every decoded frame is presented exactly once,
// without waiting for its display time.
int source_decode_and_place(const std::u16string& path, CanvasBackend& canvas) {
    const LayoutFields layout{int32_t(canvas.width()), int32_t(canvas.height()), 30, 0, 0, 0};
    auto source = VideoSource::open(path, canvas, 30, layout);
    int frames = 0;
    while (source->next().hasFrame) {
        source->present(layout);
        ++frames;
    }
    return frames;
}
#endif

template <class Run>
bench::Figures measure(Run&& run) {
    // The clock exists before run() starts, so opening the file and the decoder counts towards the
    // figures.
    bench::Clock clock;
    const int frames = run();
    return clock.figures(frames);
}

}  // namespace

int main() {
#ifdef _WIN32
    // Created once and outside measure(), so its creation is not timed.
    std::unique_ptr<CanvasBackend> canvas;
    try {
        canvas = create_canvas_backend(1920, 1080);
    } catch (const std::exception& e) {
        std::printf("canvas: %s\n", e.what());
        return 1;
    }
#endif
    struct File {
        const char* label;
        const char* name;
    } files[] = {{"H.264", "counter-1080p30.mp4"}, {"HEVC", "counter-1080p30-hevc.mp4"}};
    // 0 means FFmpeg's choice, 1 a single thread.
    for (int threads : {0, 1}) {
        for (const File& f : files) {
            const std::u16string path = test::video_fixture(f.name);
            try {
                const bench::Figures anchor = measure([&] { return ffmpeg_decode_and_convert(path, threads); });
                const bench::Figures ours = measure([&] { return source_decode(path, threads); });
                std::printf(
                    "%-5s 1920x1080 threads=%s: FFmpeg decode+swscale BGRA %6.1f fps (cpu %5.1f ms/frame); "
                    "video source decode %6.1f fps (cpu %5.1f ms/frame)\n",
                    f.label, threads ? "1" : "auto", anchor.fps, anchor.cpuMsPerFrame, ours.fps, ours.cpuMsPerFrame);
#ifdef _WIN32
                // source_decode_and_place takes no thread count, so it is compared only with the
                // automatic anchor. 180 fps against 200 prints 0.90; the goal is only printed and
                // does not affect the exit code.
                if (threads == 0) {
                    const bench::Figures placed = measure([&] { return source_decode_and_place(path, *canvas); });
                    std::printf(
                        "      decode and place on the 1920x1080 canvas %6.1f fps (cpu %5.1f ms/frame): "
                        "%.2f x FFmpeg's decode+swscale (goal >= 0.9)\n",
                        placed.fps, placed.cpuMsPerFrame, placed.fps / anchor.fps);
                }
#endif
            } catch (const std::exception& e) {
                std::printf("%s: %s\n", f.label, e.what());
                return 1;
            }
        }
    }
    return 0;
}
