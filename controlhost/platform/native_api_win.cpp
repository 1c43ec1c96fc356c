/*
 * Forwards each call of the seam to the matching export of the native library and turns the answer
 * into the seam's types. Strings cross as the same memory under another pointer type; single
 * records are copied between two types of equal size, while the app list is filled in place. The
 * static assertions hold both methods up, stopping the build when the two sides differ in size or
 * in a checked offset. No state is kept here, so a media session's life is in the caller's hands
 * from media_create to media_destroy.
 */
#include "controlhost/platform/native_api_win.h"

#include "native/include/qzvcam_native.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace qz::control {

namespace {

// The string casts below rest on this: wchar_t has 2 bytes on Windows, but 4 on many other
// platforms.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The seam's records are the C records with char16_t for wchar_t.
static_assert(sizeof(qz::control::DeviceSettings) == sizeof(::DeviceSettings));
// Equal sizes alone would not reveal a shifted field, so the offset of the names, behind three
// 4-byte integers, is compared too.
static_assert(offsetof(qz::control::DeviceSettings, displayNames) == offsetof(::DeviceSettings, displayNames));
static_assert(sizeof(qz::control::InstanceUsage) == sizeof(::InstanceUsage));
static_assert(sizeof(qz::control::AppEntry) == sizeof(::AppEntry));
static_assert(offsetof(qz::control::AppEntry, name) == offsetof(::AppEntry, name));
static_assert(sizeof(qz::control::MediaLayout) == sizeof(::MediaLayout));
static_assert(sizeof(qz::control::MediaInfo) == sizeof(::MediaInfo));
// Three 4-byte integers and 4 bytes of padding come first, so the double is at offset 16 on both
// sides.
static_assert(offsetof(qz::control::MediaInfo, aspect) == offsetof(::MediaInfo, aspect));
static_assert(sizeof(qz::control::FrameInfo) == sizeof(::FrameInfo));
static_assert(offsetof(qz::control::FrameInfo, hardware) == offsetof(::FrameInfo, hardware));
// These are array lengths in UTF-16 units; the native constants must change together with them.
static_assert(kDisplayNameUnits == QZ_DISPLAY_NAME_CHARS && kAppNameUnits == QZ_APP_NAME_CHARS);

// Nothing is copied: the result is valid as long as s is, and null stays null.
const wchar_t* wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

// Copies bytes into a fresh object, because reading one struct type through a pointer to the other
// would break the language's aliasing rules.
template <class To, class From>
To copy_record(const From& from) {
    // Equal sizes mean that the copy neither reads past the source nor leaves part of the result
    // unset.
    static_assert(sizeof(To) == sizeof(From));
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(static_cast<void*>(&to), &from, sizeof(To));
    return to;
}

::MediaSession* native_session(MediaSession* s) { return reinterpret_cast<::MediaSession*>(s); }

}  // namespace

bool WinNativeApi::settings(DeviceSettings& out) {
    ::DeviceSettings record{};
    // Only an answer of 1 is success; otherwise the caller's record stays as it was. The other
    // calls that fill a record follow the same rule.
    if (qz_settings(&record) != 1) return false;
    out = copy_record<DeviceSettings>(record);
    return true;
}

uint32_t WinNativeApi::visibility() { return qz_visibility(); }

bool WinNativeApi::allowed(uint32_t instance) { return qz_allowed(instance) != 0; }

bool WinNativeApi::usage(uint32_t instance, InstanceUsage& out) {
    ::InstanceUsage record{};
    if (qz_usage(instance, &record) != 1) return false;
    out = copy_record<InstanceUsage>(record);
    return true;
}

uint32_t WinNativeApi::apps(uint32_t instance, AppEntry* out, uint32_t max) {
    // Same layout: the export writes the seam's array directly.
    return qz_apps(instance, reinterpret_cast<::AppEntry*>(out), max);
}

uint32_t WinNativeApi::admin(AdminOp op, uint32_t instance, int32_t flag, const char16_t* name) {
    // The enum's number crosses unchanged, so the values of AdminOp are part of the contract with
    // the export.
    return qz_admin(static_cast<uint32_t>(op), instance, flag, wide(name));
}

bool WinNativeApi::pick(uint64_t owner, uint32_t ownerPid, bool folder, bool english, const char16_t* initial,
                        char16_t* out, uint32_t outChars) {
    // The 64-bit owner is first brought to pointer size, then made a window handle.
    return qz_pick(reinterpret_cast<HWND>(static_cast<uintptr_t>(owner)), ownerPid, folder ? 1 : 0, english ? 1 : 0,
                   wide(initial), reinterpret_cast<wchar_t*>(out), outChars) == 1;
}

bool WinNativeApi::inspect(const char16_t* path, bool isImage, MediaInfo& out) {
    ::MediaInfo record{};
    if (qz_inspect(wide(path), isImage ? 1 : 0, &record) != 1) return false;
    out = copy_record<MediaInfo>(record);
    return true;
}

// As in allowed(), any non-zero answer is a yes here, unlike the calls that require exactly 1.
bool WinNativeApi::readable(const char16_t* path) { return qz_readable(wide(path)) != 0; }

MediaSession* WinNativeApi::media_create(uint32_t instance, const MediaLayout& layout) {
    // The converted layout lives on this stack frame, so its address is good only until the export
    // returns.
    const auto record = copy_record<::MediaLayout>(layout);
    return reinterpret_cast<MediaSession*>(qz_media_create(instance, &record));
}

bool WinNativeApi::media_open(MediaSession* session, const char16_t* path, bool isImage) {
    return qz_media_open(native_session(session), wide(path), isImage ? 1 : 0) == 1;
}

bool WinNativeApi::media_next(MediaSession* session, FrameInfo& out) {
    ::FrameInfo record{};
    if (qz_media_next(native_session(session), &record) != 1) return false;
    out = copy_record<FrameInfo>(record);
    return true;
}

bool WinNativeApi::media_present(MediaSession* session, const MediaLayout& layout) {
    const auto record = copy_record<::MediaLayout>(layout);
    return qz_media_present(native_session(session), &record) == 1;
}

bool WinNativeApi::media_render(MediaSession* session, const MediaLayout& layout) {
    const auto record = copy_record<::MediaLayout>(layout);
    return qz_media_render(native_session(session), &record) == 1;
}

PublishStatus WinNativeApi::media_publish(MediaSession* session) {
    switch (qz_media_publish(native_session(session))) {
        case QZ_PUBLISH_FAILED: return PublishStatus::Failed;
        case QZ_PUBLISH_PUBLISHED: return PublishStatus::Published;
        // Every answer other than the two named above is reported as Skipped.
        default: return PublishStatus::Skipped;
    }
}
void WinNativeApi::media_idle(MediaSession* session) { qz_media_idle(native_session(session)); }
void WinNativeApi::media_stop(MediaSession* session) { qz_media_stop(native_session(session)); }
void WinNativeApi::media_destroy(MediaSession* session) { qz_media_destroy(native_session(session)); }

// Copies the text at once, so the result does not change with later native calls; a null pointer
// becomes an empty string.
std::string WinNativeApi::error() {
    const char* text = qz_error();
    return text ? std::string(text) : std::string();
}

intptr_t WinNativeApi::presence() { return qz_presence(); }

}  // namespace qz::control
