/*
 * Lets code written against NativeApi run on the real native library.
 */
#pragma once
// NativeApi bound to QZVCAMNative.dll's exports (linked by name at load time).
#include "controlhost/platform/native_api.h"

namespace qz::control {

// Holds no data members; what lasts between calls is the session pointer, which the caller keeps
// and hands back.
class WinNativeApi final : public NativeApi {
public:
    // When this returns false, out is left untouched, so a caller that reuses a record still sees
    // its earlier values.
    bool settings(DeviceSettings& out) override;
    uint32_t visibility() override;
    bool allowed(uint32_t instance) override;
    bool usage(uint32_t instance, InstanceUsage& out) override;
    // out must have room for max entries, since the export writes straight into that array.
    uint32_t apps(uint32_t instance, AppEntry* out, uint32_t max) override;
    uint32_t admin(AdminOp op, uint32_t instance, int32_t flag, const char16_t* name) override;
    // out must hold at least outChars UTF-16 units, terminator included; the buffer is passed on
    // without a copy.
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
    std::string error() override;
    intptr_t presence() override;
};

}  // namespace qz::control
