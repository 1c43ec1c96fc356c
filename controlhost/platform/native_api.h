#pragma once
// The control host's view of the native library's exports: the same calls
// and records as native/include/qzvcam_native.h, with UTF-16 as char16_t so
// that the logic built on it also runs in the host tree. The Windows program
// binds it to QZVCAMNative's exports (native_api_win.cpp); tests script a
// fake.
#include <cstdint>
#include <string>

namespace qz::control {

inline constexpr uint32_t kSlotCount = 4;
inline constexpr size_t kDisplayNameUnits = 65;
inline constexpr size_t kAppNameUnits = 260;

struct DeviceSettings {
    uint32_t instanceCount = 0;
    uint32_t enabledMask = 0;
    uint32_t visibleMask = 0;
    char16_t displayNames[kSlotCount][kDisplayNameUnits] = {};
};

struct InstanceUsage {
    uint32_t producer = 0;
    uint32_t consumer = 0;
    uint32_t busy = 0;
};

struct AppEntry {
    uint32_t pid = 0;
    uint32_t connections = 0;
    char16_t name[kAppNameUnits] = {};
};

struct MediaLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    int32_t rotation = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

struct MediaInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rotation = 0;
    double aspect = 0;
};

struct FrameInfo {
    int64_t pts = 0;
    int64_t duration = 0;
    uint32_t hasFrame = 0;
    uint32_t endOfStream = 0;
    uint32_t hardware = 0;
};

enum class AdminOp : uint32_t { Enable = 0, Rename = 1, Sync = 2 };

// What qz_media_publish did: Failed (its text in error()), a frame
// Published, or Skipped (the receiver still holds the texture).
enum class PublishStatus : uint32_t { Failed, Published, Skipped };

// Opaque media session of the native library.
struct MediaSession;

// Every export; strings in are NUL-terminated. Results as the exports give
// them (0/1 as bool where the export answers 0 or 1).
class NativeApi {
public:
    virtual ~NativeApi() = default;

    virtual bool settings(DeviceSettings& out) = 0;
    virtual uint32_t visibility() = 0;
    virtual bool allowed(uint32_t instance) = 0;
    virtual bool usage(uint32_t instance, InstanceUsage& out) = 0;
    virtual uint32_t apps(uint32_t instance, AppEntry* out, uint32_t max) = 0;
    virtual uint32_t admin(AdminOp op, uint32_t instance, int32_t flag, const char16_t* name) = 0;
    virtual bool pick(uint64_t owner, uint32_t ownerPid, bool folder, bool english, const char16_t* initial,
                      char16_t* out, uint32_t outChars) = 0;
    virtual bool inspect(const char16_t* path, bool isImage, MediaInfo& out) = 0;
    virtual bool readable(const char16_t* path) = 0;
    virtual MediaSession* media_create(uint32_t instance, const MediaLayout& layout) = 0;
    virtual bool media_open(MediaSession* session, const char16_t* path, bool isImage) = 0;
    virtual bool media_next(MediaSession* session, FrameInfo& out) = 0;
    virtual bool media_present(MediaSession* session, const MediaLayout& layout) = 0;
    virtual bool media_render(MediaSession* session, const MediaLayout& layout) = 0;
    virtual PublishStatus media_publish(MediaSession* session) = 0;
    virtual void media_idle(MediaSession* session) = 0;
    virtual void media_stop(MediaSession* session) = 0;
    virtual void media_destroy(MediaSession* session) = 0;
    // The calling thread's last-error text (UTF-8).
    virtual std::string error() = 0;
    virtual intptr_t presence() = 0;
};

}  // namespace qz::control
