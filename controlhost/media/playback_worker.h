#pragma once
// The body of one camera's playback worker: checks the material, asks once
// about files whose orientation differs from the output, claims the camera
// with a media session of the native library and plays the slot's file or
// folder into it at the output rate on media time, pausing while nobody
// receives. Runs on the worker's own thread (every session call with it);
// shares only WorkerShared with the control thread.
#include "controlhost/media/playlist.h"
#include "controlhost/media/worker_log.h"
#include "controlhost/media/worker_shared.h"
#include "controlhost/platform/clock.h"
#include "controlhost/platform/file_system.h"
#include "controlhost/platform/native_api.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qz::control {

struct WorkerServices {
    NativeApi& native;
    FileSystem& files;
    Clock& clock;
    uint32_t pid;
    std::u16string logFolder;
};

class PlaybackWorker {
public:
    static constexpr int64_t kPollSleepMs = 2;
    static constexpr int64_t kWaitSleepMs = 50;
    static constexpr int64_t kEnabledCheckNs = 250'000'000;
    static constexpr int64_t kConsumerCheckNs = 50'000'000;
    static constexpr int64_t kOfflineTickNs = 100'000'000;
    // Timestamps of a video in 100 ns units.
    static constexpr int64_t kMaxPtsJump = 864'000'000'000;  // one day
    static constexpr int64_t kDefaultFrameDuration = 333'333;
    static constexpr uint32_t kMaxEmptyReads = 1000;

    PlaybackWorker(WorkerServices& services, WorkerShared& shared, uint32_t slot, const Config& startConfig);

    // The whole run, until the worker ends (its status then tells why).
    // Nothing it calls throws out of it.
    void run();

private:
    // Why a step ended the run early, or a file failed.
    struct Ended {
        enum class Kind { Stopped, Failed, FileFailed } kind;
        std::string text;
    };
    using Step = std::optional<Ended>;

    static Ended stopped() { return {Ended::Kind::Stopped, {}}; }
    static Ended failed(std::string text) { return {Ended::Kind::Failed, std::move(text)}; }
    static Ended file_failed(std::string text) { return {Ended::Kind::FileFailed, std::move(text)}; }

    // Checks, claims the camera and plays until the end.
    Ended play();
    // The session marked stopped when a stop was asked for, then destroyed.
    void close_session() noexcept;
    Step prepare();
    Step check_orientation();
    Step playback_loop();
    Step play_file(const MediaFile& file);
    Step play_picture();
    Step play_video();
    Step file_failure(const MediaFile& file, const std::string& text);
    void finish(const Ended& end);

    Step check_slot_enabled();
    Step wait_for_consumer();
    bool consumer_present();
    Step pace_frames(int64_t until);
    void apply_placement(const Config& config);
    void rescan_if_due();

    // Size and last write of a file, none when it cannot be read.
    std::optional<FileStamp> stamp_of(const std::u16string& path) const;
    int64_t media_now() const;
    // The first tick at or after `t` on the video's grid; `t` without one.
    int64_t tick_at_or_after(int64_t t) const;
    MediaLayout layout(const Config& placement) const;
    bool mismatches(double aspect) const;
    std::string native_error() const;

    WorkerServices& services_;
    NativeApi& native_;
    Clock& clock_;
    WorkerShared& shared_;
    const uint32_t slot_;
    const Config start_;
    const int64_t period_;  // ns
    WorkerLog log_;

    int64_t clockStart_ = 0;
    int64_t pausedTotal_ = 0;
    bool enabledCache_ = false;
    int64_t nextEnabledCheck_ = 0;
    bool consumerCache_ = false;
    int64_t nextConsumerCheck_ = 0;

    Playlist playlist_;
    MediaSession* session_ = nullptr;
    bool openedOnce_ = false;  // some open of this session succeeded: its canvas exists
    // The picture drawn on the canvas, with its file's stamp when opened;
    // none after a video or a failure.
    std::optional<MediaFile> openPicture_;
    double aspect_ = 1;  // of the current file, as shown
    // The placement last drawn; hasContent_: a frame was drawn since the
    // last idle.
    int32_t appliedRotation_ = 0;
    int32_t appliedX_ = 0;
    int32_t appliedY_ = 0;
    bool hasContent_ = false;
    int64_t nextFrameTime_ = 0;
    bool retrying_ = false;  // the last publish was turned away: try again before the next tick
    // While a video plays, the publishing ticks lie on a grid half a period
    // after its frames' due times (anchor + k periods); none for a picture.
    std::optional<int64_t> tickAnchor_;
};

}  // namespace qz::control
