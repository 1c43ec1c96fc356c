// The playback worker on a virtual clock over the fake native library and
// file system: every timing rule is exact here.
#include "controlhost/media/playback_worker.h"
#include "controlhost/media/worker_texts.h"
#include "controlhost/platform/fakes/fake_clock.h"
#include "controlhost/platform/fakes/fake_file_system.h"
#include "controlhost/platform/fakes/fake_native_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz::control::test {
namespace {

// The virtual clock counts in nanoseconds, while frame times are in units of 100 ns.
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1'000 * kMs;

// `count` frames of a video at `fps`, times in 100 ns units.
std::vector<FrameInfo> video_frames(int count, int fps) {
    // Multiplying before dividing keeps the rounding from adding up: at 24 fps frame 1 starts at
    // 416'666 units, yet frame 24 starts at exactly 10'000'000, one second.
    std::vector<FrameInfo> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back(FrameInfo{int64_t{k} * 10'000'000 / fps, 10'000'000 / fps, 1, 0, 0});
    return frames;
}

class Worker : public ::testing::Test {
protected:
    Worker() {
        reset_native();
        files.add_folder(u"C:/");
        files.add_folder(u"C:/m");
        files.add_file(u"C:/m/a.png", "png");
        files.add_file(u"C:/m/clip.mp4", "mp4");
        // Events fire when the worker sleeps, in time order and once each, so an event takes
        // effect at the first sleep that reaches its time. A worker that never sleeps would get
        // neither its events nor the stop at the time limit.
        clock.onSleep = [this](int64_t now) {
            while (next_ < events_.size() && events_[next_].first <= now) events_[next_++].second();
            if (now - t0_ > limit_ && shared_) shared_->request_stop();  // a runaway test ends
        };
    }

    void reset_native() {
        // The fake is overwritten in place because services_ keeps referring to this object. That
        // also wipes the clock pointer and the receiver, so both are set again; without a consumer
        // the worker would just wait.
        native = FakeNativeApi{};
        native.clock = &clock;
        native.usageBySlot[0].consumer = 1;
    }

    // The next case of a table: a fresh native library and timeline, a
    // second later.
    void next_case() {
        // Files and folders stay as they are from case to case. The start time is taken after the
        // clock has moved, and at() computes from it, so events have to be queued after this call.
        reset_native();
        events_.clear();
        next_ = 0;
        clock.now += kSecond;
        t0_ = clock.now;
    }

    static Config config(const std::u16string& path, PlaybackMode mode = PlaybackMode::File) {
        Config c;
        c.path = path;
        c.mode = mode;
        return c;
    }

    // Runs `f` once the virtual clock has reached `seconds` after the start.
    void at(double seconds, std::function<void()> f) {
        // Stored as an absolute time. The stable sort keeps events with the same time in the order
        // they were queued.
        events_.emplace_back(t0_ + static_cast<int64_t>(seconds * kSecond), std::move(f));
        std::stable_sort(events_.begin(), events_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    MediaStatus run(const Config& c) {
        // A new shared state for each run. It outlives the worker, so a test can still question it
        // after the end, and callbacks look it up through the member when they fire, which lets
        // them be queued before it exists.
        shared_ = std::make_unique<WorkerShared>(c);
        PlaybackWorker(services_, *shared_, 0, c).run();
        return shared_->status();
    }

    double since_start(int64_t t) const { return double(t - t0_) / kSecond; }

    // Times (s since start) of the media calls that begin with `prefix`.
    std::vector<double> call_times(const std::string& prefix) const {
        // mediaCalls and mediaCallTimes run in parallel: entry k of one belongs to entry k of the
        // other.
        std::vector<double> out;
        for (size_t k = 0; k < native.mediaCalls.size(); ++k)
            if (native.mediaCalls[k].rfind(prefix, 0) == 0) out.push_back(since_start(native.mediaCallTimes[k]));
        return out;
    }

    std::vector<std::string> calls_without(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : native.mediaCalls)
            if (c.rfind(prefix, 0) != 0) out.push_back(c);
        return out;
    }

    // Both ends are excluded. Callers that want a publish exactly on a bound counted, or left out,
    // shift the bounds by a tiny amount.
    int publishes_between(double from, double to) const {
        return static_cast<int>(std::count_if(native.publishTimes.begin(), native.publishTimes.end(),
                                              [&](int64_t t) { return since_start(t) > from && since_start(t) < to; }));
    }

    void stop_at(double seconds) {
        at(seconds, [this] { shared_->request_stop(); });
    }

    // A log that was never written reads as empty text, so a search in it fails as an ordinary
    // expectation.
    std::string log_text() const { return files.file(u"C:/logs/file-input-1.log").value_or(""); }

    FakeNativeApi native;
    FakeFileSystem files;
    FakeClock clock;
    std::unique_ptr<WorkerShared> shared_;
    // The random-file test repeats the number 4242 in its own formula; change both together.
    WorkerServices services_{native, files, clock, 4242, u"C:/logs"};
    // Initialised from the clock, so it must stay declared after it.
    int64_t t0_ = clock.now;  // the start of the case
    int64_t limit_ = 600 * kSecond;

private:
    std::vector<std::pair<int64_t, std::function<void()>>> events_;
    size_t next_ = 0;
};

TEST_F(Worker, PicturePlaysAtTheOutputRateAndPausesWithoutReceivers) {
    files.add_folder(u"C:/p");
    files.add_file(u"C:/p/a.png", "a");
    files.add_file(u"C:/p/b.png", "b");
    at(2, [this] { native.usageBySlot[0].consumer = 0; });
    at(3, [this] { EXPECT_TRUE(shared_->status().waiting); });
    at(4, [this] { native.usageBySlot[0].consumer = 1; });
    stop_at(11);
    const MediaStatus end = run(config(u"C:/p", PlaybackMode::Folder));

    EXPECT_EQ(calls_without("open").front(), "create 0 1920x1080@30");
    // 5 s pictures on media time; the 2 s pause lengthens the first one.
    const auto opens = call_times("open");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_DOUBLE_EQ(opens[0], 0);
    EXPECT_NEAR(opens[1], 7.0, 0.06);
    EXPECT_EQ(publishes_between(2.06, 4.0), 0) << "nothing is published while nobody receives";
    EXPECT_NEAR(int(native.publishTimes.size()), 9 * 30, 3);
    EXPECT_EQ(end.frames, native.publishTimes.size());
    EXPECT_EQ(end.decoded, 2u);
    EXPECT_EQ(end.decoder, kPictureDecoder);
    EXPECT_EQ(end.file, u"b.png");

    // Stopped: the header is marked stopped, then the session destroyed.
    EXPECT_EQ(native.mediaCalls.back(), "destroy");
    EXPECT_EQ(native.mediaCalls[native.mediaCalls.size() - 2], "stop");
    EXPECT_FALSE(end.running || end.stopping || end.waiting);
    EXPECT_EQ(end.message, kStoppedText);

    const std::string log = log_text();
    for (const char* line : {" file a.png\n", " consumers=0 playback=paused lease=retained\n",
                             " playback resumed or stopped\n", " worker stopped\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.rfind("1700000000123 file a.png\n", 0), 0u) << "Unix milliseconds first";
}

// One picture looped (a file, or the file drawn from a folder) stays on the
// canvas while its file does not change: it is neither probed nor decoded
// again, and the frames go on at the output rate.
TEST_F(Worker, ALoopedPictureStaysOpenUntilItsFileChanges) {
    files.add_folder(u"C:/r");
    files.add_file(u"C:/r/only.png", "p");
    struct Case {
        const char* what;
        Config config;
        std::u16string path;
        const char* name;
    } cases[] = {
        {"one file", config(u"C:/m/a.png"), u"C:/m/a.png", "a.png"},
        {"a random file of a folder", config(u"C:/r", PlaybackMode::RandomFile), u"C:/r/only.png", "only.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        Config cfg = c.config;
        cfg.imageSeconds = 1;
        at(3.5, [this, path = c.path] { files.add_file(path, "changed", 9); });
        stop_at(6.5);
        const MediaStatus end = run(cfg);
        // Opened at 0 s, and again at 4 s after the change.
        const auto opens = call_times("open");
        ASSERT_EQ(opens.size(), 2u);
        EXPECT_NEAR(opens[1], 4.0, 0.06);
        EXPECT_EQ(call_times("render").size(), 2u);
        EXPECT_EQ(end.decoded, 2u);
        EXPECT_NEAR(int(native.publishTimes.size()), int(6.5 * 30), 2) << "no gap at a loop";
        const std::string log = log_text(), line = " file " + std::string(c.name) + "\n";
        size_t logged = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++logged;
        EXPECT_EQ(logged, 2u) << "a file is logged when it is opened";
    }
}

TEST_F(Worker, VideoFramesFollowTheirTimestampsAtTheOutputRate) {
    struct Case {
        int outputFps, sourceFps, frames;
    } cases[] = {
        {30, 30, 300},  // 10 s
        {60, 24, 240},  // 10 s: every source frame published 2 or 3 times
        {30, 60, 120},  // 2 s: frames are presented faster than published
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputFps);
        next_case();
        native.videos[u"C:/m/clip.mp4"] = video_frames(c.frames, c.sourceFps);
        const double length = double(c.frames) / c.sourceFps;
        Config cfg = config(u"C:/m/clip.mp4");
        cfg.fps = c.outputFps;
        // Half a second past the end of the file, so the second open is seen while the first pass
        // stays complete.
        stop_at(length + 0.5);
        const MediaStatus end = run(cfg);

        // The whole file takes its own length of media time, the last frame
        // included, then it plays again.
        const auto opens = call_times("open");
        ASSERT_GE(opens.size(), 2u);
        EXPECT_NEAR(opens[1] - opens[0], length, 1.0 / c.outputFps + 0.003);
        // At 60 fps into 30 fps all 120 frames must still be presented, though only about 60
        // publishes happen in those 2 s.
        const auto presentedInFirstPass = std::count_if(native.presentTimes.begin(), native.presentTimes.end(),
                                                        [&](int64_t t) { return since_start(t) < opens[1]; });
        EXPECT_EQ(presentedInFirstPass, c.frames);
        // Moving both bounds back by 1 ms counts the publish made at the moment of the first open
        // and leaves out the one at the second open.
        EXPECT_NEAR(publishes_between(opens[0] - 0.001, opens[1] - 0.001), length * c.outputFps, 1);
        EXPECT_EQ(end.decoder, kSoftwareDecoder);
        // 60 publishes for 24 frames make 2.5 a frame on average, hence 2 or 3 for a single one.
        if (c.outputFps > c.sourceFps) {
            // Each source frame is published 2 or 3 times: after its present,
            // up to and including the tick of the next present (a publish at
            // the moment of a present still shows the frame before).
            for (int k = 1; k < c.frames; ++k) {
                const double a = since_start(native.presentTimes[k - 1]), b = since_start(native.presentTimes[k]);
                // The upper bound is excluded by the helper, so one nanosecond is added to take in
                // a publish at exactly b.
                const int n = publishes_between(a, b + 1e-9);
                EXPECT_TRUE(n == 2 || n == 3) << "frame " << k << ": " << n;
            }
        }
    }
}

// A video at the output rate whose decoder start stalls the worker, with
// every poll of the worker late by up to 1.5 ms: each frame still goes out
// exactly once (the ticks lie half a period from the frames' due times, so
// neither a late present nor a late tick makes them change places).
TEST_F(Worker, EveryFrameOfAVideoAtTheOutputRateGoesOutOnce) {
    for (const int fps : {30, 60}) {
        SCOPED_TRACE(fps);
        next_case();
        const int frames = fps * 4;
        native.videos[u"C:/m/clip.mp4"] = video_frames(frames, fps);
        native.duringNext = [this](size_t index) { clock.now += index == 0 ? 45 * kMs : kMs / 3; };
        const auto events = clock.onSleep;
        uint32_t seed = 12345;
        clock.onSleep = [this, events, &seed](int64_t) {
            seed = seed * 1103515245u + 12345u;
            clock.now += int64_t(seed >> 16) % 1500 * 1000;
            events(clock.now);
        };
        Config cfg = config(u"C:/m/clip.mp4");
        cfg.fps = fps;
        stop_at(3);
        run(cfg);
        std::map<size_t, int> sent;
        for (const size_t frame : native.publishedPresents) ++sent[frame];
        const size_t presented = native.presentTimes.size();
        ASSERT_GT(presented, size_t(2 * fps));
        for (size_t frame = 1; frame + 1 < presented; ++frame) EXPECT_EQ(sent[frame], 1) << "frame " << frame;
        clock.onSleep = events;
    }
}

// Timestamps that do not rise: each such frame is held one output tick
// after the one before, and the frames after it follow its own time.
TEST_F(Worker, FramesWhoseTimestampsDoNotRiseAreHeldOneTickEach) {
    struct Case {
        const char* what;
        std::vector<FrameInfo> frames;
    } cases[] = {
        {"never rising", std::vector<FrameInfo>(30, FrameInfo{0, 333'333, 1, 0, 0})},
        {"starting again midway",
         [] {
             auto f = video_frames(15, 30);
             const auto again = video_frames(15, 30);
             f.insert(f.end(), again.begin(), again.end());
             return f;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        native.videos[u"C:/m/clip.mp4"] = c.frames;
        stop_at(1.5);
        run(config(u"C:/m/clip.mp4"));
        // 30 frames, one tick each at 30 fps: one second, the last frame's
        // hold included.
        const auto opens = call_times("open");
        ASSERT_GE(opens.size(), 2u);
        EXPECT_NEAR(opens[1] - opens[0], 1.0, 1.0 / 30 + 0.003);
        for (int k = 1; k < 30; ++k) {
            const double a = since_start(native.presentTimes[k - 1]), b = since_start(native.presentTimes[k]);
            EXPECT_GE(publishes_between(a, b + 1e-9), 1) << "frame " << k - 1 << " was never published";
        }
    }
}

TEST_F(Worker, TransformWhilePlayingIsDrawnAtTheNextTickWithoutReopening) {
    at(1, [this] {
        // The shared config is replaced as a whole, so the change starts from a copy of the
        // current one to keep the path and the other settings.
        Config c = shared_->config();
        c.rotation = 90;
        c.offsetX = 12;
        c.offsetY = -7;
        shared_->replace_config(c);
    });
    stop_at(2);
    const MediaStatus end = run(config(u"C:/m/a.png"));
    const auto renders = call_times("render 90 12 -7");
    // One render with the new values is enough: a still picture is not drawn again on each tick.
    // The single open shows that the decoded picture was reused.
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_NEAR(renders[0], 1.0, 1.0 / 30 + 0.003);
    EXPECT_EQ(call_times("open").size(), 1u);
    EXPECT_TRUE(end.hasPlacement);
    EXPECT_EQ(end.appliedRotation, 90);
    EXPECT_EQ(end.appliedX, 12);
    EXPECT_EQ(end.appliedY, -7);
    // A landscape picture turned a quarter on a landscape output.
    EXPECT_EQ(end.notice, kOrientationNotice);
}

TEST_F(Worker, DisabledCameraEndsTheWorkerWithoutMarkingTheHeaderStopped) {
    // No bit is left in the mask, so slot 0 counts as disabled. The worker has to notice within a
    // quarter of a second, checked below with 3 ms to spare.
    at(1, [this] { native.deviceSettings.enabledMask = 0; });
    const MediaStatus end = run(config(u"C:/m/a.png"));
    EXPECT_EQ(end.message, kCameraDisabledText);
    EXPECT_LE(since_start(native.mediaCallTimes.back()), 1.25 + 0.003);
    EXPECT_EQ(native.mediaCalls.back(), "destroy");
    EXPECT_EQ(std::count(native.mediaCalls.begin(), native.mediaCalls.end(), "stop"), 0);
}

// The question depends on whether picture and output lie the same way once the rotation is
// applied. An aspect of 1.7778 turned by 90 degrees becomes about 0.5625, which fits the 1080x1920
// output, so that case asks nothing.
TEST_F(Worker, OrientationQuestion) {
    struct Case {
        const char* what;
        int width, height;
        double aspect;
        int rotation;
        std::optional<bool> decision;  // nullopt: a stop instead
        bool asks;
        std::string message;  // the end (after a stop at 3 s when it plays)
    } cases[] = {
        {"portrait picture, landscape output: stop while asked", 1920, 1080, 0.5625, 0, std::nullopt, true,
         kStoppedText},
        {"cancelled", 1920, 1080, 0.5625, 0, false, true, kStartCancelledText},
        {"continued: it plays", 1920, 1080, 0.5625, 0, true, true, kStoppedText},
        {"landscape picture on a portrait output", 1080, 1920, 1.7778, 0, std::nullopt, true, kStoppedText},
        {"the same turned a quarter: no question", 1080, 1920, 1.7778, 90, std::nullopt, false, kStoppedText},
        {"a square picture never mismatches", 1920, 1080, 1.0, 0, std::nullopt, false, kStoppedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        // The first two numbers are the same in each case, so the aspect alone decides the
        // outcome.
        native.inspectInfo[u"C:/m/a.png"] = MediaInfo{100, 100, 0, c.aspect};
        Config cfg = config(u"C:/m/a.png");
        cfg.width = c.width;
        cfg.height = c.height;
        cfg.rotation = c.rotation;
        at(1, [this, asks = c.asks] {
            const MediaStatus s = shared_->status();
            EXPECT_EQ(s.orientation, asks);
            if (asks) {
                EXPECT_EQ(s.mismatches, 1u);
                EXPECT_EQ(s.message, "发现 1 个方向不匹配的素材，等待确认。");
            }
        });
        // Answered at 2 s, a second after the check that the question is open; the call returns
        // true because the worker is still waiting for it.
        if (c.decision) at(2, [this, d = *c.decision] { EXPECT_TRUE(shared_->decide_orientation(d)); });
        stop_at(3);
        const MediaStatus end = run(cfg);
        EXPECT_EQ(end.message, c.message);
        EXPECT_FALSE(end.orientation);
        // An empty decision does not compare equal to true, so a stop during the question counts
        // as not played.
        const bool played = !c.asks || c.decision == true;
        EXPECT_EQ(native.mediaCalls.empty(), !played) << "no session before the answer";
        EXPECT_FALSE(shared_->decide_orientation(true)) << "nothing asked any more";
    }
}

TEST_F(Worker, EndsOfAVideoFile) {
    // The largest jump allowed is 864'000'000'000 units of 100 ns, which is 86'400 s or one day.
    // With the stop at 1 s, the frame beyond that must be refused when it is read, long before it
    // would be due. Cases that pass play on until the stop and so end with the stopped text.
    struct Case {
        const char* what;
        std::vector<FrameInfo> frames;
        std::string message;
    } cases[] = {
        {"a jump of exactly one day passes", {{0, 1, 1, 0, 0}, {864'000'000'000, 1, 1, 0, 0}}, kStoppedText},
        {"one unit more does not", {{0, 1, 1, 0, 0}, {864'000'000'001, 1, 1, 0, 0}}, kBadTimestampsText},
        {"no frame before the end", {}, kNoFrameText},
        {"1001 empty reads", std::vector<FrameInfo>(1001, FrameInfo{}), kNoFrameText},
        {"1000 empty reads and a frame",
         [] {
             // A default FrameInfo stands for a read that gave no frame. A thousand of them in a
             // row are tolerated if a real frame follows; the 1001st ends the file as having none.
             auto f = std::vector<FrameInfo>(1000, FrameInfo{});
             f.push_back(FrameInfo{0, 1, 1, 0, 1});
             return f;
         }(),
         kStoppedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        native.videos[u"C:/m/clip.mp4"] = c.frames;
        stop_at(1);
        const MediaStatus end = run(config(u"C:/m/clip.mp4"));
        EXPECT_EQ(end.message, c.message);
    }
}

TEST_F(Worker, PublishAndRenderResults) {
    struct Case {
        const char* what;
        std::deque<PublishStatus> results;
        std::string renderFailure;
        std::string message;
        uint64_t frames;
    } cases[] = {
        {"a publish turned away is tried again before the next tick: no frame lost",
         {PublishStatus::Skipped, PublishStatus::Skipped, PublishStatus::Published},
         "",
         kStoppedText,
         30u},
        {"a receiver that takes nothing: nothing counts, and no tick is missed",
         std::deque<PublishStatus>(600, PublishStatus::Skipped), "", kStoppedText, 0u},
        {"a failed publish ends the worker with the native text",
         {PublishStatus::Published, PublishStatus::Failed},
         "",
         "共享纹理不可用",
         1u},
        {"a failed render of the picture ends it in a file mode", {}, "绘制失败", "绘制失败", 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        native.publishResults = c.results;
        native.publishFailure = "共享纹理不可用";
        native.renderFailure = c.renderFailure;
        // 1 s: publishes at 0, 1/30, ... 29/30.
        stop_at(1 - 0.001);
        const MediaStatus end = run(config(u"C:/m/a.png"));
        EXPECT_EQ(end.message, c.message);
        EXPECT_EQ(end.frames, c.frames);
        if (c.frames == 0 && c.renderFailure.empty()) {
            // Tried at every 2 ms poll, never waited on: about 500 times.
            EXPECT_NEAR(int(native.publishTimes.size()), 1000 / 2, 30);
        }
    }
}

// What throws inside a worker ends it with a text, and the camera is given
// back (the session destroyed, not marked stopped).
TEST_F(Worker, AThrowEndsTheWorkerWithATextAndGivesTheCameraBack) {
    struct Case {
        const char* what;
        std::string call;  // the media call that throws
        std::function<void()> raise;
        std::string message;
    } cases[] = {
        {"out of memory while presenting", "present", [] { throw std::bad_alloc(); },
         std::string(kWorkerFailedPrefix) + "std::bad_alloc"},
        {"something that is no std::exception", "render", [] { throw 42; }, kWorkerFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        native.videos[u"C:/m/clip.mp4"] = video_frames(30, 30);
        native.beforeMediaCall = [&c](const std::string& call) {
            if (call.rfind(c.call, 0) == 0) c.raise();
        };
        const MediaStatus end = run(config(c.call == "present" ? u"C:/m/clip.mp4" : u"C:/m/a.png"));
        EXPECT_EQ(end.message, c.message);
        EXPECT_FALSE(end.running);
        EXPECT_EQ(native.mediaCalls.back(), "destroy");
        EXPECT_EQ(std::count(native.mediaCalls.begin(), native.mediaCalls.end(), "stop"), 0);
        EXPECT_FALSE(native.sessionOpen);
    }
}

TEST_F(Worker, StartFailures) {
    files.add_folder(u"C:/mixed");
    files.add_file(u"C:/mixed/a.png", "p");
    files.add_file(u"C:/mixed/b.mp4", "v");
    files.add_folder(u"C:/empty");
    files.add_folder(u"C:/pics");
    files.add_file(u"C:/pics/a.png", "p");
    files.add_file(u"C:/pics/b.png", "p");
    struct Case {
        const char* what;
        Config config;
        std::function<void()> arrange;
        std::string message;
        bool created;
    } cases[] = {
        {"a folder in file mode", config(u"C:/m", PlaybackMode::File), [] {}, kChooseReadableFileText, false},
        {"pictures and videos", config(u"C:/mixed", PlaybackMode::Folder), [] {}, kFolderMixedText, false},
        {"no media", config(u"C:/empty", PlaybackMode::Folder), [] {}, kFolderEmptyText, false},
        {"a file being written", config(u"C:/pics", PlaybackMode::Folder),
         [this] { native.unreadablePaths.insert(u"C:/pics/b.png"); },
         "文件仍在写入或无法读取，请稍后重试：C:/pics/b.png", false},
        {"a probe failing", config(u"C:/m/a.png"), [this] { native.inspectFailures[u"C:/m/a.png"] = "图片损坏"; },
         "图片损坏", false},
        {"a disabled camera", config(u"C:/m/a.png"), [this] { native.deviceSettings.enabledMask = 0xE; },
         kCameraDisabledText, false},
        {"an invalid config",
         [] {
             Config c = config(u"C:/m/a.png");
             c.fps = 25;
             return c;
         }(),
         [] {}, kInvalidConfigText, false},
        {"the camera taken", config(u"C:/m/a.png"),
         [this] { native.createFailure = "实例已有输入源，请先停止外部输入。"; }, "实例已有输入源，请先停止外部输入。",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        c.arrange();
        const MediaStatus end = run(c.config);
        EXPECT_EQ(end.message, c.message);
        EXPECT_FALSE(end.running);
        EXPECT_EQ(!native.mediaCalls.empty(), c.created);
        EXPECT_FALSE(native.sessionOpen);
    }
}

TEST_F(Worker, RandomFileIsDrawnFromTheClockAndPidThenLoops) {
    files.add_folder(u"C:/r");
    const std::vector<std::u16string> names = {u"C:/r/1.png", u"C:/r/2.png", u"C:/r/3.png", u"C:/r/4.png",
                                               u"C:/r/5.png"};
    for (const auto& n : names) files.add_file(n, "p");
    for (const uint64_t wall :
         {1'700'000'000'000'000'000ull, 1'700'000'000'000'000'001ull, 1'712'345'678'901'234'567ull}) {
        next_case();
        clock.wall = wall;
        const size_t index = static_cast<size_t>((wall ^ 4242u ^ (wall >> 32)) % names.size());
        stop_at(11);
        Config cfg = config(u"C:/r", PlaybackMode::RandomFile);
        cfg.imageSeconds = 5;
        run(cfg);
        const std::string expected = "open C:/r/" + std::to_string(index + 1) + ".png";
        // The drawn picture loops on the canvas: opened once, published on.
        EXPECT_EQ(call_times("open"), std::vector<double>{0.0}) << wall;
        EXPECT_EQ(std::count(native.mediaCalls.begin(), native.mediaCalls.end(), expected), 1) << wall;
        EXPECT_NEAR(publishes_between(10, 11), 30, 1);
    }
}

// Folder mode: the natural order, a file copied in, a deleted folder.
TEST_F(Worker, FolderPlaysInNaturalOrderAndFollowsTheFolder) {
    files.add_folder(u"C:/f");
    files.add_file(u"C:/f/a10.png", "1", 5);
    files.add_file(u"C:/f/A2.png", "2", 5);
    files.add_file(u"C:/f/a1.png", "3", 5);
    at(3.5, [this] { files.add_file(u"C:/f/a3.png", "4", 6); });  // copied in
    at(9.2, [this] { EXPECT_EQ(shared_->status().notice, ""); });
    at(9.5, [this] { files.remove(u"C:/f"); });  // the folder deleted
    at(11, [this] {
        const MediaStatus s = shared_->status();
        EXPECT_TRUE(s.offline);
        EXPECT_TRUE(s.running) << "offline, not ended";
        EXPECT_EQ(s.message, kNoMaterialText);
        EXPECT_EQ(s.notice, kFolderMissingText);
        EXPECT_EQ(s.file, u"");
    });
    at(11.5, [this] {  // back again
        files.add_folder(u"C:/f");
        files.add_file(u"C:/f/b.png", "5", 7);
    });
    stop_at(17.5);
    Config cfg = config(u"C:/f", PlaybackMode::Folder);
    cfg.imageSeconds = 1;
    const MediaStatus end = run(cfg);

    std::vector<std::string> opens;
    for (const auto& c : native.mediaCalls)
        if (c.rfind("open", 0) == 0) opens.push_back(c.substr(10));
    // One picture a second. a3 is seen by the scan at 4 s and playable from
    // the scan at 6 s; the scan at 10 s finds no folder; b.png is seen at
    // 12 s and playable from 14 s, and as the folder's only picture it
    // stays on the canvas.
    const std::vector<std::string> expected = {"a1.png", "A2.png", "a10.png", "a1.png",  "A2.png", "a10.png",
                                               "a1.png", "A2.png", "a3.png",  "a10.png", "b.png"};
    EXPECT_EQ(opens, expected);
    const auto idles = call_times("idle");
    ASSERT_FALSE(idles.empty());
    EXPECT_NEAR(idles.front(), 10.0, 0.003) << "offline from the scan that found the folder gone";
    EXPECT_EQ(end.message, kStoppedText);
}

TEST_F(Worker, FolderNoticesWhileFilesAreCopiedOrIgnored) {
    files.add_folder(u"C:/v");
    files.add_file(u"C:/v/a.mp4", "a", 5);
    native.videos[u"C:/v/a.mp4"] = video_frames(30, 30);
    at(2.5, [this] { files.add_file(u"C:/v/b.mp4", "partial", 6); });
    at(3, [this] { EXPECT_EQ(shared_->status().notice, ""); });
    at(4.5, [this] {
        EXPECT_EQ(shared_->status().notice, "1 个文件尚未稳定可读，等待后续检查。");
        files.add_file(u"C:/v/b.mp4", "complete", 7);
        files.add_file(u"C:/v/c.png", "picture");
    });
    at(6.5, [this] { EXPECT_EQ(shared_->status().notice, "忽略 1 个不同类型文件，请勿混放图片和视频。"); });
    stop_at(9);
    run(config(u"C:/v", PlaybackMode::Folder));
    EXPECT_EQ(std::count(native.mediaCalls.begin(), native.mediaCalls.end(), "open C:/v/c.png"), 0);
    EXPECT_GE(std::count(native.mediaCalls.begin(), native.mediaCalls.end(), "open C:/v/b.mp4"), 1);
}

TEST_F(Worker, FailingFilesAreSkippedUntilTheFolderChanges) {
    files.add_folder(u"C:/f");
    for (const auto* n : {u"C:/f/a.png", u"C:/f/b.png", u"C:/f/c.png"}) files.add_file(n, "p", 5);
    native.openFailures[u"C:/f/b.png"] = "图片解码失败";
    at(3.5, [this] {
        const MediaStatus s = shared_->status();
        EXPECT_EQ(s.notice, "");  // the rescan at 2 s cleared the skip notice
        native.openFailures[u"C:/f/a.png"] = "图片解码失败";
        native.openFailures[u"C:/f/c.png"] = "图片解码失败";
    });
    at(5.5, [this] {
        const MediaStatus s = shared_->status();
        EXPECT_TRUE(s.offline);
        EXPECT_EQ(s.message, kNoMaterialText);
        native.openFailures.clear();
        files.add_file(u"C:/f/c.png", "changed", 6);
    });
    stop_at(10.5);
    Config cfg = config(u"C:/f", PlaybackMode::Folder);
    cfg.imageSeconds = 1;
    const MediaStatus end = run(cfg);
    std::vector<std::string> opens;
    for (const auto& c : native.mediaCalls)
        if (c.rfind("open", 0) == 0) opens.push_back(c.substr(10));
    // b fails at 1 s and is skipped; a and c fail at 4 s, and the worker
    // waits offline; the change of c (seen at 6 s) gives a and b another
    // chance at once, c plays again once stable at 8 s.
    EXPECT_EQ(opens, (std::vector<std::string>{"a.png", "b.png", "c.png", "a.png", "c.png", "a.png", "c.png", "a.png",
                                               "b.png", "c.png", "a.png", "b.png"}));
    EXPECT_NE(log_text().find(" 图片解码失败\n"), std::string::npos);
    EXPECT_EQ(end.message, kStoppedText);
}

TEST_F(Worker, FolderWithoutCanvasEndsWithTheDeviceText) {
    files.add_folder(u"C:/f");
    files.add_file(u"C:/f/a.png", "p");
    files.add_file(u"C:/f/b.png", "p");
    native.canvasFailure = "初始化 D3D11 失败（0x887A0004）。请检查媒体格式或显卡驱动。";
    const MediaStatus end = run(config(u"C:/f", PlaybackMode::Folder));
    EXPECT_EQ(end.message, native.canvasFailure);
    EXPECT_EQ(call_times("open").size(), 1u) << "the next file is not tried";
}

// Nothing is published before something was drawn: files that fail while
// the canvas exists are skipped without a blank frame reaching the camera.
TEST_F(Worker, FilesFailingBeforeAnyContentPublishNothing) {
    files.add_folder(u"C:/f");
    files.add_file(u"C:/f/a.png", "p");
    files.add_file(u"C:/f/b.png", "p");
    native.openFailures[u"C:/f/a.png"] = "WIC decode 失败（0x88982F50）。请检查媒体格式或显卡驱动。";
    native.openFailures[u"C:/f/b.png"] = "图片尺寸过大";
    stop_at(1);
    const MediaStatus end = run(config(u"C:/f", PlaybackMode::Folder));
    EXPECT_EQ(call_times("open").size(), 2u) << "both tried and skipped";
    EXPECT_TRUE(native.publishTimes.empty());
    EXPECT_EQ(end.frames, 0u);
    EXPECT_EQ(end.message, kStoppedText);
}

TEST_F(Worker, UnchangedRescansOpenNoFile) {
    files.add_folder(u"C:/f");
    for (int k = 0; k < 50; ++k)
        files.add_file(u"C:/f/p" + std::u16string(1, char16_t(u'A' + k % 26)) +
                           std::u16string(1, char16_t(u'a' + k / 26)) + u".png",
                       "p");
    int afterStart = 0;
    at(0.5, [&] { afterStart = native.readableCalls; });
    stop_at(20.5);
    Config cfg = config(u"C:/f", PlaybackMode::Folder);
    cfg.imageSeconds = 1;
    run(cfg);
    EXPECT_EQ(afterStart, 50) << "the start check opens each file once";
    EXPECT_EQ(native.readableCalls, 50) << "ten rescans of an unchanged folder open nothing";
    EXPECT_GE(files.listCalls, 11);
}

}  // namespace
}  // namespace qz::control::test
