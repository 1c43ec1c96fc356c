/* QZVCAMNative: the C interface of the native services library.
 *
 * Records are plain C structures with natural alignment, allocated by the
 * caller. Strings passed in are NUL-terminated UTF-16; the last-error text
 * (qz_error) is UTF-8, one per calling thread. No export lets an exception
 * escape. A media session belongs to the thread that created it: every call
 * with its handle, and its destruction, happen on that thread.
 */
#ifndef QZVCAM_NATIVE_H
#define QZVCAM_NATIVE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifndef _WIN32
#error "qzvcam_native.h describes a Windows DLL (UTF-16 wchar_t)"
#endif
#include <windef.h>

#if defined(QZ_NATIVE_BUILDING)
#define QZ_NATIVE_API __declspec(dllexport)
#else
#define QZ_NATIVE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { QZ_MAX_INSTANCES = 4, QZ_DISPLAY_NAME_CHARS = 65, QZ_APP_NAME_CHARS = 260 };

/* Out-record of qz_settings; zero-filled before it is written. */
typedef struct DeviceSettings {
    uint32_t instanceCount; /* 1..4 */
    uint32_t enabledMask;
    uint32_t visibleMask;
    wchar_t displayNames[QZ_MAX_INSTANCES][QZ_DISPLAY_NAME_CHARS];
} DeviceSettings;

/* Out-record of qz_usage. */
typedef struct InstanceUsage {
    uint32_t producer; /* a producer publishes to the camera */
    uint32_t consumer; /* receivers are present */
    uint32_t busy;     /* producer, receivers, or its producer lease held or not checkable */
} InstanceUsage;

/* Element of the out-array of qz_apps. */
typedef struct AppEntry {
    uint32_t pid;
    uint32_t connections; /* live graphs of that process on the camera, at least 1 */
    wchar_t name[QZ_APP_NAME_CHARS];
} AppEntry;

/* In-record of qz_media_create, qz_media_present and qz_media_render. */
typedef struct MediaLayout {
    int32_t width;    /* 16..4096 at creation */
    int32_t height;   /* 16..4096 at creation */
    int32_t fps;      /* 30 or 60 at creation */
    int32_t rotation; /* clockwise degrees: 0, 90, 180, 270 */
    int32_t offsetX;  /* canvas pixels, positive to the right */
    int32_t offsetY;  /* canvas pixels, positive downwards */
} MediaLayout;

/* Out-record of qz_inspect. */
typedef struct MediaInfo {
    uint32_t width; /* stored size, before any rotation */
    uint32_t height;
    uint32_t rotation; /* clockwise display rotation */
    double aspect;     /* width / height as shown */
} MediaInfo;

/* Out-record of qz_media_next; times in 100 ns units. */
typedef struct FrameInfo {
    int64_t pts;
    int64_t duration;
    uint32_t hasFrame;
    uint32_t endOfStream;
    uint32_t hardware;
} FrameInfo;

/* First argument of qz_admin. */
typedef enum AdminOp { AdminOpEnable = 0, AdminOpRename = 1, AdminOpSync = 2 } AdminOp;

/* Results of qz_media_publish. */
enum { QZ_PUBLISH_FAILED = 0, QZ_PUBLISH_PUBLISHED = 1, QZ_PUBLISH_SKIPPED = 2 };

typedef struct MediaSession MediaSession;

/* The records cross the DLL boundary: their layout is fixed. */
#ifdef __cplusplus
#define QZ_NATIVE_LAYOUT(condition) static_assert(condition, #condition)
#else
#define QZ_NATIVE_LAYOUT(condition) _Static_assert(condition, #condition)
#endif
QZ_NATIVE_LAYOUT(sizeof(wchar_t) == 2);
QZ_NATIVE_LAYOUT(sizeof(DeviceSettings) == 532);
QZ_NATIVE_LAYOUT(offsetof(DeviceSettings, instanceCount) == 0);
QZ_NATIVE_LAYOUT(offsetof(DeviceSettings, enabledMask) == 4);
QZ_NATIVE_LAYOUT(offsetof(DeviceSettings, visibleMask) == 8);
QZ_NATIVE_LAYOUT(offsetof(DeviceSettings, displayNames) == 12);
QZ_NATIVE_LAYOUT(sizeof(InstanceUsage) == 12);
QZ_NATIVE_LAYOUT(offsetof(InstanceUsage, producer) == 0);
QZ_NATIVE_LAYOUT(offsetof(InstanceUsage, consumer) == 4);
QZ_NATIVE_LAYOUT(offsetof(InstanceUsage, busy) == 8);
QZ_NATIVE_LAYOUT(sizeof(AppEntry) == 528);
QZ_NATIVE_LAYOUT(offsetof(AppEntry, pid) == 0);
QZ_NATIVE_LAYOUT(offsetof(AppEntry, connections) == 4);
QZ_NATIVE_LAYOUT(offsetof(AppEntry, name) == 8);
QZ_NATIVE_LAYOUT(sizeof(MediaLayout) == 24);
QZ_NATIVE_LAYOUT(offsetof(MediaLayout, width) == 0);
QZ_NATIVE_LAYOUT(offsetof(MediaLayout, height) == 4);
QZ_NATIVE_LAYOUT(offsetof(MediaLayout, fps) == 8);
QZ_NATIVE_LAYOUT(offsetof(MediaLayout, rotation) == 12);
QZ_NATIVE_LAYOUT(offsetof(MediaLayout, offsetX) == 16);
QZ_NATIVE_LAYOUT(offsetof(MediaLayout, offsetY) == 20);
QZ_NATIVE_LAYOUT(sizeof(MediaInfo) == 24);
QZ_NATIVE_LAYOUT(offsetof(MediaInfo, width) == 0);
QZ_NATIVE_LAYOUT(offsetof(MediaInfo, height) == 4);
QZ_NATIVE_LAYOUT(offsetof(MediaInfo, rotation) == 8);
QZ_NATIVE_LAYOUT(offsetof(MediaInfo, aspect) == 16);
QZ_NATIVE_LAYOUT(sizeof(FrameInfo) == 32);
QZ_NATIVE_LAYOUT(offsetof(FrameInfo, pts) == 0);
QZ_NATIVE_LAYOUT(offsetof(FrameInfo, duration) == 8);
QZ_NATIVE_LAYOUT(offsetof(FrameInfo, hasFrame) == 16);
QZ_NATIVE_LAYOUT(offsetof(FrameInfo, endOfStream) == 20);
QZ_NATIVE_LAYOUT(offsetof(FrameInfo, hardware) == 24);
QZ_NATIVE_LAYOUT(sizeof(AdminOp) == 4);
#undef QZ_NATIVE_LAYOUT

QZ_NATIVE_API int32_t qz_settings(DeviceSettings* out);
QZ_NATIVE_API uint32_t qz_visibility(void);
QZ_NATIVE_API int32_t qz_allowed(uint32_t instance);
QZ_NATIVE_API int32_t qz_usage(uint32_t instance, InstanceUsage* out);
QZ_NATIVE_API uint32_t qz_apps(uint32_t instance, AppEntry* out, uint32_t max);
QZ_NATIVE_API uint32_t qz_admin(uint32_t op, uint32_t instance, int32_t flag, const wchar_t* name);
QZ_NATIVE_API int32_t qz_pick(HWND owner, uint32_t ownerPid, int32_t folder, int32_t english, const wchar_t* initial,
                              wchar_t* out, uint32_t outChars);
QZ_NATIVE_API int32_t qz_inspect(const wchar_t* path, int32_t isImage, MediaInfo* out);
QZ_NATIVE_API int32_t qz_readable(const wchar_t* path);
QZ_NATIVE_API MediaSession* qz_media_create(uint32_t instance, const MediaLayout* layout);
QZ_NATIVE_API int32_t qz_media_open(MediaSession* session, const wchar_t* path, int32_t isImage);
QZ_NATIVE_API int32_t qz_media_next(MediaSession* session, FrameInfo* out);
QZ_NATIVE_API int32_t qz_media_present(MediaSession* session, const MediaLayout* layout);
QZ_NATIVE_API int32_t qz_media_render(MediaSession* session, const MediaLayout* layout);
QZ_NATIVE_API int32_t qz_media_publish(MediaSession* session);
QZ_NATIVE_API void qz_media_idle(MediaSession* session);
QZ_NATIVE_API void qz_media_stop(MediaSession* session);
QZ_NATIVE_API void qz_media_destroy(MediaSession* session);
QZ_NATIVE_API const char* qz_error(void);
QZ_NATIVE_API intptr_t qz_presence(void);

#ifdef __cplusplus
}
#endif

#endif /* QZVCAM_NATIVE_H */
