// Opening, checking, decoding and timing the video fixtures (both trees:
// the host with Debian's FFmpeg under the sanitizers, Windows under Wine
// with the project's FFmpeg build).
#include "native/media/media_error.h"
#include "native/video/tests/video_fixture.h"
#include "native/video/video_decoder.h"
#include "native/video/video_probe.h"
#include "native/video/video_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::test::video_fixture;
namespace text = qz::video_text;

// The MediaError text of `work`, or "" when it succeeds.
template <class Work>
std::string refusal_of(Work&& work) {
    // Only MediaError is caught; any other exception leaves the helper and fails the test.
    try {
        work();
    } catch (const qz::MediaError& e) {
        return e.what();
    }
    return "";
}

// The start of frame k at 30 fps in units of 100 ns, rounded to nearest by adding half the
// divisor: k = 1 gives 333,333, k = 2 gives 666,667, k = 3 gives 1,000,000. The multiplication is
// done in 64 bits because 32 would overflow from k = 215.
int64_t frame_pts(int k) { return (int64_t{k} * 10'000'000 + 15) / 30; }

// Width and height are the stored size; the rotation is reported separately and changes neither
// them nor the aspect. The aspect includes the pixel shape: 96 x 72 with 4:3 pixels is (96 x 4) /
// (72 x 3) = 16:9.
TEST(VideoProbe, SizeRotationAndAspectOfEachFixture) {
    struct Case {
        const char* file;
        int32_t width, height, rotation;
        double aspect;
    } cases[] = {
        {"quad.mp4", 64, 48, 0, 64.0 / 48},
        {"quad-hevc.mp4", 64, 48, 0, 64.0 / 48},
        {"quad-rot90.mp4", 64, 48, 90, 64.0 / 48},
        {"quad-sar43.mp4", 96, 72, 0, 16.0 / 9},
        {"quad-audio.mp4", 64, 48, 0, 64.0 / 48},
        {"quad-interlaced.mp4", 64, 64, 0, 1.0},
        {"quad-pq-midway.mp4", 64, 48, 0, 64.0 / 48},
        {"quad-size-change.mp4", 64, 48, 0, 64.0 / 48},
        {"odd-65x49.mp4", 65, 49, 0, 65.0 / 49},
        {"quad-crop-left-top.mp4", 62, 46, 0, 62.0 / 46},
        {"counter-1080p30.mp4", 1920, 1080, 0, 16.0 / 9},
        {"counter-1080p30-hevc.mp4", 1920, 1080, 0, 16.0 / 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const qz::VideoProbe p = qz::open_video(video_fixture(c.file));
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.rotation, c.rotation);
        EXPECT_NEAR(p.aspect, c.aspect, 1e-9);
        EXPECT_EQ(p.frameRate.num, 30);
        EXPECT_EQ(p.frameRate.den, 1);
        EXPECT_EQ(p.frameDuration, 333333);
    }
}

TEST(VideoProbe, RefusalsAtOpen) {
    // A high surrogate without its partner has no valid UTF-8 form, so this path is refused with a
    // text of its own rather than as a failed open.
    const std::u16string unpaired = video_fixture("quad.mp4") + u'\xD800';
    struct Case {
        const char* name;
        std::u16string path;
        std::string refusal;  // exact, or a prefix when it ends in ": "
    } cases[] = {
        {"VP9", video_fixture("quad-vp9.webm"), text::kUnsupportedCodec},
        {"AV1", video_fixture("quad-av1.mp4"), text::kUnsupportedCodec},
        {"HLG", video_fixture("quad-hlg.mp4"), text::kHdr},
        {"45 degrees", video_fixture("quad-rot45.mp4"), text::kUnsupportedRotation},
        {"mirrored", video_fixture("quad-hflip.mp4"), text::kUnsupportedRotation},
        {"8208 wide", video_fixture("wide-8208x16.mp4"), text::kUnsupportedSize},
        {"unpaired surrogate", unpaired, text::kInvalidPath},
        {"missing file", video_fixture("missing.mp4"), std::string(text::kStepOpen) + ": "},
        // Only local files: no network, no other protocol.
        {"network address", u"http://127.0.0.1:9/a.mp4", std::string(text::kStepOpen) + ": "},
        {"other protocol", u"subfile,,start,0,end,100,,:" + video_fixture("quad.mp4"),
         std::string(text::kStepOpen) + ": "},
    };
    for (const auto& c : cases) {
        const std::string got = refusal_of([&] { qz::open_video(c.path); });
        // What follows the step is FFmpeg's text and may differ between builds, so only the prefix
        // is fixed, and something must come after it.
        if (c.refusal.ends_with(": ")) {
            EXPECT_TRUE(got.starts_with(c.refusal) && got.size() > c.refusal.size()) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.refusal) << c.name;
        }
    }
}

TEST(VideoProbe, OtherStreamsAreDiscarded) {
    const qz::VideoProbe p = qz::open_video(video_fixture("quad-audio.mp4"));
    // Fatal when it fails, because the loop below indexes both streams.
    ASSERT_EQ(p.formatContext->nb_streams, 2u);
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_EQ(p.formatContext->streams[i]->discard,
                  static_cast<int>(i) == p.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL);
}

// What a whole decode produced: the times in output order, the size of the last frame, and whether
// any frame at all came from hardware.
struct Decoded {
    std::vector<int64_t> pts;
    std::vector<int64_t> durations;
    int width = 0, height = 0;
    bool anyHardware = false;
};

// Decodes to the end; then three more calls must report the end again.
Decoded decode_all(qz::VideoDecoder& decoder) {
    Decoded d;
    // The bound turns a decoder that never reports its end into a failed comparison instead of a
    // hanging test.
    for (int guard = 0; guard < 1000; ++guard) {
        const qz::VideoFrameInfo info = decoder.next();
        if (info.endOfStream) {
            EXPECT_FALSE(info.hasFrame);
            break;
        }
        EXPECT_TRUE(info.hasFrame);
        // Checked before take_current(), which hands the frame over to the caller. The frame is
        // released at the end of each round.
        EXPECT_TRUE(decoder.has_current());
        d.pts.push_back(info.pts);
        d.durations.push_back(info.duration);
        d.anyHardware |= info.hardware;
        const qz::DecodedFrame f = decoder.take_current();
        d.width = f.frame->width;
        d.height = f.frame->height;
    }
    for (int i = 0; i < 3; ++i) {
        const qz::VideoFrameInfo again = decoder.next();
        EXPECT_TRUE(again.endOfStream);
        EXPECT_FALSE(again.hasFrame);
        // Reaching the end must not leave an earlier frame behind as the current one.
        EXPECT_FALSE(decoder.has_current());
    }
    return d;
}

std::vector<int64_t> expected_pts(int frames) {
    std::vector<int64_t> v;
    for (int k = 0; k < frames; ++k) v.push_back(frame_pts(k));
    return v;
}

TEST(VideoDecoder, TenFramesAt30FpsAreTimedIn100nsThenEndOfStream) {
    // The audio file shows that a second stream adds no frames, and the rotated one that the
    // decoder delivers frames unturned, still 64 x 48.
    for (const char* file : {"quad.mp4", "quad-hevc.mp4", "quad-audio.mp4", "quad-rot90.mp4"}) {
        SCOPED_TRACE(file);
        qz::VideoDecoder decoder(qz::open_video(video_fixture(file)), {});
        const Decoded d = decode_all(decoder);
        EXPECT_EQ(d.pts, expected_pts(10));
        // The durations are all equal while the steps between times are not: 666,667 - 333,333 =
        // 333,334. Adding up durations would drift, giving 2,999,997 for the tenth frame instead
        // of 3,000,000.
        EXPECT_EQ(d.durations, std::vector<int64_t>(10, 333333));
        EXPECT_EQ(d.width, 64);
        EXPECT_EQ(d.height, 48);
        EXPECT_FALSE(d.anyHardware);
        EXPECT_EQ(decoder.frames_decoded(), 10u);
    }
}

// The cropped file must come out at its visible 62 x 46, the size the probe reports, with no
// rounding to even numbers for the 65 x 49 one.
TEST(VideoDecoder, OddSizesAndSmallCropsPlayAtTheirStoredSize) {
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {{"odd-65x49.mp4", 65, 49}, {"quad-crop-left-top.mp4", 62, 46}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        qz::VideoDecoder decoder(qz::open_video(video_fixture(c.file)), {});
        const Decoded d = decode_all(decoder);
        EXPECT_EQ(d.pts.size(), 10u);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
}

// These files pass open_video, so the refusal has to come from the check of each decoded frame.
// With 5 good frames the sixth next() throws; with 0 the very first one does.
TEST(VideoDecoder, RefusalsAtTheFirstOffendingFrame) {
    struct Case {
        const char* file;
        int goodFrames;
        const char* refusal;
    } cases[] = {
        {"quad-pq-midway.mp4", 5, text::kHdr},
        {"quad-size-change.mp4", 5, text::kSizeChanged},
        {"quad-interlaced.mp4", 0, text::kInterlaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        qz::VideoDecoder decoder(qz::open_video(video_fixture(c.file)), {});
        for (int k = 0; k < c.goodFrames; ++k) {
            const qz::VideoFrameInfo info = decoder.next();
            // Fatal, since a missing good frame would make the refusal checked below belong to
            // another position.
            ASSERT_TRUE(info.hasFrame) << k;
            EXPECT_EQ(info.pts, frame_pts(k));
        }
        EXPECT_EQ(refusal_of([&] { decoder.next(); }), c.refusal);
        // A refused frame is not kept for drawing.
        EXPECT_FALSE(decoder.has_current());
    }
}

// The failed-first-hardware-frame path: the hook stands in for a GPU decode
// that fails, after the demuxer has already handed out packets.
TEST(VideoDecoder, HardwareFailureBeforeTheFirstFrameRestartsFromTheStartInSoftware) {
    // 1: the demuxer has handed out the key frame, which the software decoder
    // needs again.
    for (uint32_t failAt : {0u, 1u}) {
        SCOPED_TRACE(failAt);
        int hookCalls = 0;
        qz::VideoDecoder::Options options;
        // Sends a software decoder down the hardware path, so the fallback can be tested on a
        // machine without a suitable GPU.
        options.treatAsHardware = true;
        options.beforeHardwareReceive = [&](uint32_t packetsSent, uint64_t framesDecoded) {
            ++hookCalls;
            if (framesDecoded == 0 && packetsSent >= failAt) throw qz::MediaError("GPU decode failed");
        };
        qz::VideoDecoder decoder(qz::open_video(video_fixture("quad.mp4")), options);
        EXPECT_TRUE(decoder.hardware_in_use());
        const Decoded d = decode_all(decoder);
        EXPECT_FALSE(decoder.hardware_in_use());
        // All ten times from zero: the restart neither loses the packets already read nor delivers
        // a frame twice.
        EXPECT_EQ(d.pts, expected_pts(10));
        EXPECT_FALSE(d.anyHardware);
        // Without this the test would also pass if the hardware path had never been entered.
        EXPECT_GE(hookCalls, 1);
    }
}

// Once frames have been handed out, a restart from the beginning would repeat them, so the third
// next() passes the error to the caller and the decoder stays in hardware mode.
TEST(VideoDecoder, HardwareFailureAfterFramesIsPassedOn) {
    qz::VideoDecoder::Options options;
    options.treatAsHardware = true;
    options.beforeHardwareReceive = [](uint32_t, uint64_t framesDecoded) {
        if (framesDecoded == 2) throw qz::MediaError("GPU decode failed");
    };
    qz::VideoDecoder decoder(qz::open_video(video_fixture("quad.mp4")), options);
    EXPECT_TRUE(decoder.next().hasFrame);
    EXPECT_TRUE(decoder.next().hasFrame);
    EXPECT_EQ(refusal_of([&] { decoder.next(); }), "GPU decode failed");
    EXPECT_TRUE(decoder.hardware_in_use());
}

// A hardware start whose decoder hands out its frames in memory (the GPU
// cannot decode the stream) decodes them on one thread: the decoder starts
// again in software, with FFmpeg's threads, from the first frame.
TEST(VideoDecoder, SoftwareFramesOfAHardwareStartAreDecodedWithThreads) {
    // The hardware start must ignore the requested 3 threads and use 1; the count applies only
    // after the restart in software, which happens during decode_all.
    qz::VideoDecoder::Options options;
    options.treatAsHardware = true;
    options.hardwareStartDecodesOnCpu = true;
    options.threads = 3;
    qz::VideoDecoder decoder(qz::open_video(video_fixture("quad.mp4")), options);
    ASSERT_TRUE(decoder.hardware_in_use());
    EXPECT_EQ(decoder.decoding_threads(), 1) << "the GPU would decode this one";
    const Decoded d = decode_all(decoder);
    EXPECT_FALSE(decoder.hardware_in_use());
    EXPECT_EQ(decoder.decoding_threads(), 3);
    EXPECT_EQ(d.pts, expected_pts(10)) << "from the first frame, none twice";
    EXPECT_FALSE(d.anyHardware);
}

TEST(VideoDecoder, NoHardwareDeviceMeansSoftware) {
    qz::VideoDecoder::Options options;
    // An empty buffer is the answer of a machine without a usable device. The decoder settles on
    // software in its constructor, before any next(), and no error reaches the caller.
    options.hardwareDevice = [] { return qz::ff::Buffer(); };
    qz::VideoDecoder decoder(qz::open_video(video_fixture("quad-hevc.mp4")), options);
    EXPECT_FALSE(decoder.hardware_in_use());
    EXPECT_EQ(decode_all(decoder).pts.size(), 10u);
}

}  // namespace
