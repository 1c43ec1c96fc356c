#include "controlhost/media/playback_worker.h"

#include "controlhost/json/utf_text.h"
#include "controlhost/media/worker_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz::control {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerPtsUnit = 100;

int64_t saturating_sub(int64_t a, int64_t b) {
    int64_t r;
    // Subtracting a negative number can overflow only upwards and a positive one only downwards,
    // so the sign of b picks the end of the range.
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t saturating_add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

// Whether a failed open's text is the native library's failure to make the
// session's canvas (the first open makes it): its device, its texture, the
// channel it publishes into. Asking the session otherwise would publish its
// blank canvas.
bool is_canvas_failure(const std::string& text) {
    static constexpr const char* kCanvasSteps[] = {"初始化 D3D11",          "初始化解码线程保护", "初始化 GPU 视频设备",
                                                   "初始化 GPU 视频上下文", "创建输出画布",       "创建画布清除视图",
                                                   "查询输出适配器"};
    if (text == "无法创建实例共享通道。") return true;
    for (const char* step : kCanvasSteps)
        if (text.rfind(std::string(step) + " 失败（", 0) == 0) return true;
    return false;
}

// A video time in 100 ns units as nanoseconds, saturating.
int64_t pts_to_ns(int64_t units) {
    // Clamping before the multiplication keeps the product inside int64_t for any input.
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / kNsPerPtsUnit;
    return std::clamp(units, -limit, limit) * kNsPerPtsUnit;
}

}  // namespace

// The period is computed before prepare validates the configuration, so an fps of 0 must not reach
// the division. 30 fps gives 33,333,333 ns.
PlaybackWorker::PlaybackWorker(WorkerServices& services, WorkerShared& shared, uint32_t slot, const Config& startConfig)
    : services_(services),
      native_(services.native),
      clock_(services.clock),
      shared_(shared),
      slot_(slot),
      start_(startConfig),
      period_(startConfig.fps > 0 ? kNsPerSecond / startConfig.fps : kNsPerSecond / 30),
      log_(services.files, services.clock, services.logFolder, slot) {}

// Nanoseconds since the start without finished pauses: started at 10 s and paused for 3 s, the
// clock's 20 s is media time 7 s. A pause still going on is not yet subtracted.
int64_t PlaybackWorker::media_now() const { return clock_.monotonic_ns() - clockStart_ - pausedTotal_; }

// Only rotation and offsets come from the placement passed in; the output size and rate are fixed
// for the run.
MediaLayout PlaybackWorker::layout(const Config& placement) const {
    return MediaLayout{start_.width,       start_.height,     start_.fps,
                       placement.rotation, placement.offsetX, placement.offsetY};
}

std::string PlaybackWorker::native_error() const { return native_.error(); }

// True when one of file and output is wide and the other tall. An aspect of 1.78 against 1080x1920
// is a mismatch; a square output or a nearly square file fits either way. The negated comparison
// also turns NaN away.
bool PlaybackWorker::mismatches(double aspect) const {
    if (!(aspect > 0) || !std::isfinite(aspect)) return false;
    return std::fabs(aspect - 1) >= 0.001 && start_.width != start_.height &&
           (aspect > 1) != (start_.height < start_.width);
}

void PlaybackWorker::run() {
    Ended end = stopped();
    // Whatever a step throws ends this worker with a text; the camera is
    // given back and the other workers go on.
    try {
        end = play();
    } catch (const std::exception& e) {
        end = failed(kWorkerFailedPrefix + std::string(e.what()));
    } catch (...) {
        end = failed(kWorkerFailedText);
    }
    close_session();
    finish(end);
}

PlaybackWorker::Ended PlaybackWorker::play() {
    clockStart_ = clock_.monotonic_ns();
    if (auto end = prepare()) return *end;
    if (shared_.stop_requested()) return stopped();
    session_ = native_.media_create(slot_, layout(start_));
    if (!session_) return failed(native_error());
    // From here on the camera is claimed for the file input.
    return playback_loop().value_or(stopped());
}

void PlaybackWorker::close_session() noexcept {
    if (!session_) return;
    if (shared_.stop_requested()) native_.media_stop(session_);
    native_.media_destroy(session_);
    session_ = nullptr;
}

PlaybackWorker::Step PlaybackWorker::prepare() {
    if (auto e = check_slot_enabled()) return e;
    if (!validate_config(start_)) return failed(kInvalidConfigText);
    const ReadableTest readable = [this](const std::u16string& p) { return native_.readable(p.c_str()); };
    if (auto refused = validate_media_path(start_.path, services_.files, readable)) return failed(*refused);

    if (start_.mode == PlaybackMode::File) {
        const FileSystem::Entry entry = services_.files.stat(start_.path);
        if (entry.kind != FileSystem::Kind::File) return failed(kChooseReadableFileText);
        playlist_ =
            Playlist::single(MediaFile{start_.path, media_kind(start_.path), FileStamp{entry.size, entry.lastWrite}});
    } else {
        auto folder = Playlist::of_folder(services_.files, start_.path);
        if (auto* text = std::get_if<std::string>(&folder)) return failed(std::move(*text));
        playlist_ = std::move(std::get<Playlist>(folder));
        if (start_.mode == PlaybackMode::RandomFile) {
            // index = (n XOR pid XOR m) mod count: n the low 64 bits of the
            // wall time in ns as a 128-bit number, m its bits 32..95.
            const uint64_t n = services_.clock.wall_ns();
            const uint64_t m = n >> 32;
            const size_t index = static_cast<size_t>((n ^ services_.pid ^ m) % playlist_.files.size());
            playlist_ = Playlist::single(playlist_.files[index]);
        }
    }
    playlist_.nextRescan = clockStart_ + kRescanPeriodNs;
    return check_orientation();
}

// Inspects the files before the camera is claimed. One unreadable or undecodable file fails the
// start even in folder mode; skipping begins only with playback.
PlaybackWorker::Step PlaybackWorker::check_orientation() {
    const size_t n = playlist_.files.size();
    uint32_t mismatched = 0;
    for (size_t i = 0; i < n; ++i) {
        const MediaFile& f = playlist_.files[i];
        if (shared_.stop_requested()) return stopped();
        if (auto e = check_slot_enabled()) return e;
        if (!native_.readable(f.path.c_str())) return failed(kFileBusyPrefix + to_utf8(f.path));
        const std::string progress =
            kCheckingPrefix + std::to_string(i + 1) + " / " + std::to_string(n) + kCheckingSuffix;
        shared_.update_status([&](MediaStatus& s) { s.message = progress; });
        MediaInfo info;
        if (!native_.inspect(f.path.c_str(), f.kind == MediaKind::Picture, info)) return failed(native_error());
        double aspect = info.aspect;
        // A quarter turn swaps the sides: 1.78 becomes 0.56.
        if (start_.rotation == 90 || start_.rotation == 270) aspect = 1 / aspect;
        if (mismatches(aspect)) ++mismatched;
        // Seeds the stability records, so the first rescan already takes an unchanged file as
        // steady.
        playlist_.stability[f.path] = f.stamp;
    }
    if (mismatched == 0) return std::nullopt;

    const std::string asking = kMismatchPrefix + std::to_string(mismatched) + kMismatchSuffix;
    shared_.update_status([&](MediaStatus& s) {
        s.mismatches = mismatched;
        s.orientation = true;
        s.message = asking;
    });
    Step end;
    // Polls for the user's decision every 50 ms; a stop request or a disabled slot also ends the
    // wait, and the question is withdrawn in each case before the reason is examined.
    while (!shared_.stop_requested() && shared_.decision() == WorkerShared::NoDecision) {
        if ((end = check_slot_enabled())) break;
        clock_.sleep_ms(kWaitSleepMs);
    }
    shared_.update_status([](MediaStatus& s) { s.orientation = false; });
    if (end) return end;
    if (shared_.stop_requested()) return stopped();
    if (shared_.decision() == WorkerShared::Cancel) return failed(kStartCancelledText);
    return std::nullopt;
}

PlaybackWorker::Step PlaybackWorker::playback_loop() {
    std::optional<std::u16string> last;
    for (;;) {
        if (auto e = wait_for_consumer()) return e;
        rescan_if_due();
        // last is kept even when its file fails, so the walk moves on from that place. With one
        // file the search wraps around to it, which makes it loop.
        const auto next = playlist_.next_after(last);
        if (!next) {
            native_.media_idle(session_);
            hasContent_ = false;
            shared_.update_status([this](MediaStatus& s) {
                s.offline = true;
                s.hasPlacement = false;
                s.file.clear();
                s.message = kNoMaterialText;
                s.notice = playlist_.folderNotice;
            });
            // With hasContent_ false nothing is published, so this is a 100 ms wait that still
            // honours stop requests and rescans the folder.
            if (auto e = pace_frames(media_now() + kOfflineTickNs)) return e;
            continue;
        }
        last = next->path;
        if (auto e = play_file(*next)) {
            if (e->kind != Ended::Kind::FileFailed) return e;
            if (auto end = file_failure(*next, e->text)) return end;
        }
    }
}

PlaybackWorker::Step PlaybackWorker::play_file(const MediaFile& file) {
    const bool picture = file.kind == MediaKind::Picture;
    // The picture on the canvas again, unchanged since it was opened: it
    // stays (probing and decoding it again would publish nothing for as
    // long as that takes).
    const std::optional<FileStamp> stamp = stamp_of(file.path);
    if (picture && hasContent_ && openPicture_ && openPicture_->path == file.path && stamp == openPicture_->stamp)
        return pace_frames(media_now() + int64_t{start_.imageSeconds} * kNsPerSecond);
    openPicture_.reset();
    const std::u16string name = file_name_of(file.path);
    shared_.update_status([&](MediaStatus& s) {
        s.file = name;
        s.offline = false;
        s.message = kPlayingText;
    });
    log_.line("file " + to_utf8(name));
    MediaInfo info;
    if (!native_.inspect(file.path.c_str(), picture, info)) return file_failed(native_error());
    aspect_ = info.aspect;
    if (!native_.media_open(session_, file.path.c_str(), picture)) {
        std::string text = native_error();
        // Without a canvas (its device or texture could not be made) no file
        // can play: say so instead of skipping every file.
        if (!openedOnce_ && start_.mode == PlaybackMode::Folder && is_canvas_failure(text)) return failed(text);
        return file_failed(std::move(text));
    }
    openedOnce_ = true;
    if (!picture) return play_video();
    if (stamp) openPicture_ = MediaFile{file.path, file.kind, *stamp};
    return play_picture();
}

std::optional<FileStamp> PlaybackWorker::stamp_of(const std::u16string& path) const {
    const FileSystem::Entry entry = services_.files.stat(path);
    if (entry.kind != FileSystem::Kind::File) return std::nullopt;
    return FileStamp{entry.size, entry.lastWrite};
}

PlaybackWorker::Step PlaybackWorker::play_picture() {
    tickAnchor_.reset();
    const Config placement = shared_.config();
    if (!native_.media_render(session_, layout(placement))) return file_failed(native_error());
    apply_placement(placement);
    hasContent_ = true;
    shared_.update_status([](MediaStatus& s) {
        ++s.decoded;
        s.mediaTimeMs = 0;
        s.decoder = kPictureDecoder;
    });
    return pace_frames(media_now() + int64_t{start_.imageSeconds} * kNsPerSecond);
}

PlaybackWorker::Step PlaybackWorker::play_video() {
    // Frames are due on media time (ns) by their timestamps (100 ns units)
    // measured from an anchor: the first frame, or the last frame whose
    // timestamp did not rise above the one before. Such a frame is held one
    // output tick after the previous one, so no frame is presented unpaced.
    int64_t base = 0;        // media time of the first frame
    int64_t anchorTime = 0;  // media time of anchorPts
    int64_t anchorPts = 0;
    int64_t lastPts = 0;
    int64_t lastDue = 0;
    int64_t lastDuration = kDefaultFrameDuration;
    uint32_t empty = 0;
    bool shown = false;
    for (;;) {
        if (auto e = wait_for_consumer()) return e;
        FrameInfo frame;
        if (!native_.media_next(session_, frame)) return file_failed(native_error());
        if (frame.hasFrame) {
            shared_.update_status([](MediaStatus& s) { ++s.decoded; });
            int64_t due;
            if (!shown) {
                base = anchorTime = due = media_now();
                anchorPts = frame.pts;
                // Ticks half a period after the frames' due times: a frame
                // presented at its time goes out at the next tick, however
                // either is late by a poll.
                tickAnchor_ = base + period_ / 2;
                nextFrameTime_ = tick_at_or_after(base);
            } else if (frame.pts <= lastPts) {
                anchorTime = due = saturating_add(lastDue, period_);
                anchorPts = frame.pts;
            } else {
                const int64_t delta = saturating_sub(frame.pts, anchorPts);
                if (delta > kMaxPtsJump) return file_failed(kBadTimestampsText);
                due = saturating_add(anchorTime, pts_to_ns(delta));
            }
            if (auto e = pace_frames(due)) return e;
            const Config placement = shared_.config();
            if (!native_.media_present(session_, layout(placement))) return file_failed(native_error());
            apply_placement(placement);
            hasContent_ = true;
            shared_.update_status([&](MediaStatus& s) {
                s.mediaTimeMs = static_cast<uint64_t>(std::max<int64_t>(saturating_sub(due, base), 0) / 1'000'000);
                s.decoder = frame.hardware ? kHardwareDecoder : kSoftwareDecoder;
            });
            lastPts = frame.pts;
            lastDue = due;
            // An unknown (zero) duration holds the last frame for the default.
            lastDuration = frame.duration > 0 ? frame.duration : kDefaultFrameDuration;
            empty = 0;
            shown = true;
        } else if (frame.endOfStream) {
            if (!shown) return file_failed(kNoFrameText);
            // The last frame stays for its duration.
            return pace_frames(saturating_add(lastDue, pts_to_ns(lastDuration)));
        } else if (++empty > kMaxEmptyReads) {
            return file_failed(kNoFrameText);
        }
    }
}

PlaybackWorker::Step PlaybackWorker::file_failure(const MediaFile& file, const std::string& text) {
    if (auto e = check_slot_enabled()) return e;
    if (start_.mode != PlaybackMode::Folder) return failed(text);
    playlist_.skip(file.path);
    log_.line(text);
    native_.media_idle(session_);
    hasContent_ = false;
    shared_.update_status([this](MediaStatus& s) {
        s.hasPlacement = false;
        s.notice = playlist_.folderNotice;
    });
    return std::nullopt;
}

void PlaybackWorker::finish(const Ended& end) {
    const std::string message = end.kind == Ended::Kind::Stopped ? std::string(kStoppedText) : end.text;
    shared_.update_status([&](MediaStatus& s) {
        s.running = false;
        s.stopping = false;
        s.waiting = false;
        s.orientation = false;
        s.message = message;
    });
    log_.line("worker stopped");
}

PlaybackWorker::Step PlaybackWorker::check_slot_enabled() {
    const int64_t now = clock_.monotonic_ns();
    // The native answer is reused for 250 ms, since this runs on each polling pass. The first call
    // asks because the due time starts at 0.
    if (now >= nextEnabledCheck_) {
        enabledCache_ = native_.allowed(slot_);
        nextEnabledCheck_ = now + kEnabledCheckNs;
    }
    if (!enabledCache_) return failed(kCameraDisabledText);
    return std::nullopt;
}

bool PlaybackWorker::consumer_present() {
    InstanceUsage usage;
    // A failed query counts as nobody receiving.
    return native_.usage(slot_, usage) && usage.consumer != 0;
}

PlaybackWorker::Step PlaybackWorker::wait_for_consumer() {
    if (auto e = check_slot_enabled()) return e;
    if (shared_.stop_requested()) return stopped();
    const int64_t now = clock_.monotonic_ns();
    if (now >= nextConsumerCheck_) {
        consumerCache_ = consumer_present();
        nextConsumerCheck_ = now + kConsumerCheckNs;
    }
    if (consumerCache_) return std::nullopt;

    // Nobody receives: hold the camera, publish nothing, stop media time.
    const int64_t pauseStart = clock_.monotonic_ns();
    shared_.update_status([](MediaStatus& s) { s.waiting = true; });
    log_.line("consumers=0 playback=paused lease=retained");
    Step end;
    while (!shared_.stop_requested()) {
        if (consumer_present()) break;
        if ((end = check_slot_enabled())) break;
        clock_.sleep_ms(kWaitSleepMs);
    }
    const bool stop = shared_.stop_requested();
    const int64_t resumed = clock_.monotonic_ns();
    if (!stop && !end) {
        consumerCache_ = true;
        nextConsumerCheck_ = resumed + kConsumerCheckNs;
    }
    pausedTotal_ += resumed - pauseStart;
    nextFrameTime_ = tick_at_or_after(media_now());
    shared_.update_status([](MediaStatus& s) { s.waiting = false; });
    log_.line("playback resumed or stopped");
    if (end) return end;
    if (stop) return stopped();
    return std::nullopt;
}

PlaybackWorker::Step PlaybackWorker::pace_frames(int64_t until) {
    if (shared_.stop_requested()) return stopped();
    for (;;) {
        if (auto e = wait_for_consumer()) return e;
        rescan_if_due();
        const int64_t now = media_now();
        const bool tick = hasContent_ && now >= nextFrameTime_;
        if (tick) {
            const Config placement = shared_.config();
            if (placement.rotation != appliedRotation_ || placement.offsetX != appliedX_ ||
                placement.offsetY != appliedY_) {
                // A "transform" while playing: drawn at this tick.
                if (!native_.media_render(session_, layout(placement))) return failed(native_error());
                apply_placement(placement);
            }
        }
        // A frame the receiver's side did not let in (it has not taken the
        // one before yet) is offered again at every poll until the next
        // tick: the producer never waits for the receiver, and the frame
        // is not lost for a moment's delay.
        if (tick || (hasContent_ && retrying_)) {
            switch (native_.media_publish(session_)) {
                case PublishStatus::Failed: return failed(native_error());
                case PublishStatus::Published:
                    retrying_ = false;
                    shared_.update_status([](MediaStatus& s) { ++s.frames; });
                    break;
                case PublishStatus::Skipped: retrying_ = true; break;
            }
        }
        if (tick) {
            nextFrameTime_ += period_;
            // Fallen behind by more than a period: skip ahead, never burst.
            if (nextFrameTime_ + period_ < now) nextFrameTime_ = tick_at_or_after(now + period_ / 2);
        }
        if (now >= until) return std::nullopt;
        clock_.sleep_ms(kPollSleepMs);
        if (shared_.stop_requested()) return stopped();
    }
}

int64_t PlaybackWorker::tick_at_or_after(int64_t t) const {
    if (!tickAnchor_) return t;
    const int64_t d = t - *tickAnchor_;
    int64_t k = d / period_;  // toward zero: the ceiling below the anchor
    if (d > 0 && k * period_ < d) ++k;
    return *tickAnchor_ + k * period_;
}

void PlaybackWorker::apply_placement(const Config& placement) {
    double a = aspect_;
    if (placement.rotation == 90 || placement.rotation == 270) a = 1 / a;
    // Rebuilt from the folder's notice each time, so the orientation text is not appended twice.
    // Call this only after a successful draw, as the recorded values suppress the next redraw.
    std::string notice = playlist_.folderNotice;
    if (mismatches(a)) notice += kOrientationNotice;
    appliedRotation_ = placement.rotation;
    appliedX_ = placement.offsetX;
    appliedY_ = placement.offsetY;
    shared_.update_status([&](MediaStatus& s) {
        s.hasPlacement = true;
        s.appliedRotation = placement.rotation;
        s.appliedX = placement.offsetX;
        s.appliedY = placement.offsetY;
        s.notice = std::move(notice);
    });
}

void PlaybackWorker::rescan_if_due() {
    if (start_.mode != PlaybackMode::Folder) return;
    const ReadableTest readable = [this](const std::u16string& p) { return native_.readable(p.c_str()); };
    playlist_.refresh(services_.files, start_.path, readable, clock_.monotonic_ns());
}

}  // namespace qz::control
