#pragma once
// A scripted NativeApi for host-tree tests: settings, usage, apps, the
// readability answer, the picker, the administration result and a media
// session (probe answers, failures and video frames per path) are set per
// test; calls are counted and the media calls recorded.
#include "controlhost/platform/native_api.h"

#include "controlhost/platform/clock.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qz::control::test {

class FakeNativeApi : public NativeApi {
public:
    FakeNativeApi();

    // Settings as qz_settings answers them.
    bool settingsOk = true;
    DeviceSettings deviceSettings;
    std::string errorText;  // what error() answers
    std::array<InstanceUsage, kSlotCount> usageBySlot{};
    std::array<std::vector<AppEntry>, kSlotCount> appsBySlot;
    std::set<std::u16string> unreadablePaths;  // readable() answers 0 for these

    struct PickCall {
        uint64_t owner = 0;
        uint32_t ownerPid = 0;
        bool folder = false;
        bool english = false;
        std::u16string initial;
        uint32_t outChars = 0;
    };
    std::vector<PickCall> pickCalls;
    bool pickOk = true;
    std::u16string pickResult;

    int settingsCalls = 0;
    int usageCalls = 0;
    int appsCalls = 0;
    int readableCalls = 0;

    // Administration: the calls and the code they answer.
    struct AdminCall {
        AdminOp op;
        uint32_t instance;
        int32_t flag;
        std::u16string name;
    };
    std::vector<AdminCall> adminCalls;
    uint32_t adminResult = 0;

    // Media. Paths are compared with "/" only.
    Clock* clock = nullptr;  // times the publishes when set
    MediaInfo defaultInfo{1920, 1080, 0, 1920.0 / 1080.0};
    std::map<std::u16string, MediaInfo> inspectInfo;
    std::map<std::u16string, std::string> inspectFailures;  // path -> text
    std::map<std::u16string, std::string> openFailures;     // path -> text
    std::string createFailure;                              // media_create answers null with it
    std::string canvasFailure;                              // the first open cannot make the canvas
    std::string renderFailure;                              // render and present fail with it
    std::deque<PublishStatus> publishResults;               // scripted results, then Published
    std::string publishFailure;                             // the text of a scripted Failed
    // Frames of each video, in decoding order; after the last,
    // end of stream. A frame with hasFrame 0 is an empty read.
    std::map<std::u16string, std::vector<FrameInfo>> videos;

    // "create <slot> <w>x<h>@<fps>", "open <path>", "render <rot> <x> <y>",
    // "present <rot> <x> <y>", "idle", "stop", "destroy" (publishes are
    // counted apart).
    std::vector<std::string> mediaCalls;
    // Runs before each recorded media call with its text; what it throws
    // leaves the call (a failure inside the worker's own code).
    std::function<void(const std::string& call)> beforeMediaCall;
    std::vector<int64_t> mediaCallTimes;  // monotonic ns of each media call
    std::vector<int64_t> publishTimes;    // monotonic ns of every publish that did not fail
    int published = 0;                    // publishes answered Published
    std::vector<int64_t> presentTimes;    // monotonic ns of every present
    // For every publish answered Published, how many frames had been
    // presented by then (the frame it carried, counting from 1).
    std::vector<size_t> publishedPresents;
    // Runs inside media_next before frame `index` of the open video is
    // handed out (a test lets the decode take time on its clock).
    std::function<void(size_t index)> duringNext;
    bool sessionOpen = false;

    void set_name(uint32_t slot, const std::u16string& name);

    bool settings(DeviceSettings& out) override;
    uint32_t visibility() override { return deviceSettings.enabledMask; }
    bool allowed(uint32_t instance) override;
    bool usage(uint32_t instance, InstanceUsage& out) override;
    uint32_t apps(uint32_t instance, AppEntry* out, uint32_t max) override;
    uint32_t admin(AdminOp op, uint32_t instance, int32_t flag, const char16_t* name) override;
    bool pick(uint64_t owner, uint32_t ownerPid, bool folder, bool english, const char16_t* initial, char16_t* out,
              uint32_t outChars) override;
    bool inspect(const char16_t* path, bool isImage, MediaInfo& out) override;
    bool readable(const char16_t* path) override;
    MediaSession* media_create(uint32_t instance, const MediaLayout& layout) override;
    bool media_open(MediaSession* session, const char16_t* path, bool isImage) override;
    bool media_next(MediaSession* session, FrameInfo& out) override;
    bool media_present(MediaSession* session, const MediaLayout& layout) override;
    bool media_render(MediaSession* session, const MediaLayout& layout) override;
    PublishStatus media_publish(MediaSession* session) override;
    void media_idle(MediaSession* session) override;
    void media_stop(MediaSession* session) override;
    void media_destroy(MediaSession* session) override;
    std::string error() override { return errorText; }
    intptr_t presence() override { return 0; }

private:
    void record(std::string call);

    bool canvas_ = false;
    std::u16string openPath_;
    size_t nextFrame_ = 0;
};

}  // namespace qz::control::test
