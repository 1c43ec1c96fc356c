// The media exports (qz_media_*, qz_inspect, qz_pick) over the media
// session, the media probe and the file picker. A session handle is this
// file's MediaSession, which owns the session object.
#include "native/api/export_barrier.h"
#include "native/api/last_error_text.h"
#include "native/files/file_picker.h"
#include "native/files/media_probe.h"
#include "native/include/qzvcam_native.h"
#include "native/media/media_error.h"
#include "native/session/media_session.h"

#include <memory>

struct MediaSession {
    std::unique_ptr<qz::MediaSession> session;
};

using qz::api::guarded_media;
using qz::api::LastErrorText;

namespace {

static_assert(sizeof(MediaLayout) == sizeof(qz::LayoutFields));

qz::LayoutFields fields_of(const MediaLayout& l) {
    return {l.width, l.height, l.fps, l.rotation, l.offsetX, l.offsetY};
}

// A call with a null handle fails with the library's own text.
qz::MediaSession& session_of(MediaSession* handle) {
    if (!handle || !handle->session) throw qz::MediaError(qz::api::kMediaFailureText);
    return *handle->session;
}

// The layout as the session takes it: null stays null (and is refused).
struct LayoutArgument {
    explicit LayoutArgument(const MediaLayout* l)
        : present(l != nullptr), fields(l ? fields_of(*l) : qz::LayoutFields{}) {}
    const qz::LayoutFields* get() const { return present ? &fields : nullptr; }
    bool present;
    qz::LayoutFields fields;
};

// A publish's outcome as the export answers it: a frame skipped because the
// receiver holds the texture or the texture was made again is not a failure.
int32_t publish_code(qz::PublishResult r) noexcept {
    switch (r) {
        case qz::PublishResult::Published: return QZ_PUBLISH_PUBLISHED;
        case qz::PublishResult::Busy:
        case qz::PublishResult::Recreated: return QZ_PUBLISH_SKIPPED;
        case qz::PublishResult::NotPublished:
        case qz::PublishResult::Failed: break;
    }
    return QZ_PUBLISH_FAILED;
}

}  // namespace

extern "C" int32_t qz_pick(HWND owner, uint32_t ownerPid, int32_t folder, int32_t english, const wchar_t* initial,
                           wchar_t* out, uint32_t outChars) {
    const qz::PickOutcome o = qz::pick_path(owner, ownerPid, folder != 0, english != 0, initial, out, outChars);
    if (o.text) LastErrorText().set(o.text);
    return o.result;
}

extern "C" int32_t qz_inspect(const wchar_t* path, int32_t isImage, MediaInfo* out) {
    LastErrorText text;
    return guarded_media(text, 0, [&] {
        if (!out) throw qz::MediaError(qz::api::kMediaFailureText);
        qz::inspect_media(path, isImage != 0, *out);
        return 1;
    });
}

extern "C" MediaSession* qz_media_create(uint32_t instance, const MediaLayout* layout) {
    LastErrorText text;
    return guarded_media(text, static_cast<MediaSession*>(nullptr), [&] {
        const LayoutArgument l(layout);
        auto handle = std::make_unique<MediaSession>();
        handle->session = qz::MediaSession::create(instance, l.get());
        return handle.release();
    });
}

extern "C" int32_t qz_media_open(MediaSession* handle, const wchar_t* path, int32_t isImage) {
    LastErrorText text;
    return guarded_media(text, 0, [&] {
        session_of(handle).open(path, isImage != 0);
        return 1;
    });
}

extern "C" int32_t qz_media_next(MediaSession* handle, FrameInfo* out) {
    LastErrorText text;
    return guarded_media(text, 0, [&] {
        qz::MediaSession& session = session_of(handle);
        if (!out) throw qz::MediaError(qz::api::kMediaFailureText);
        *out = FrameInfo{};
        const qz::VideoFrameInfo info = session.next();
        out->pts = info.pts;
        out->duration = info.duration;
        out->hasFrame = info.hasFrame;
        out->endOfStream = info.endOfStream;
        out->hardware = info.hardware;
        return 1;
    });
}

extern "C" int32_t qz_media_present(MediaSession* handle, const MediaLayout* layout) {
    LastErrorText text;
    return guarded_media(text, 0, [&] {
        session_of(handle).present(LayoutArgument(layout).get());
        return 1;
    });
}

extern "C" int32_t qz_media_render(MediaSession* handle, const MediaLayout* layout) {
    LastErrorText text;
    return guarded_media(text, 0, [&] {
        session_of(handle).render(LayoutArgument(layout).get());
        return 1;
    });
}

extern "C" int32_t qz_media_publish(MediaSession* handle) {
    LastErrorText text;
    return guarded_media(text, int32_t{QZ_PUBLISH_FAILED}, [&] { return publish_code(session_of(handle).publish()); });
}

extern "C" void qz_media_idle(MediaSession* handle) {
    if (handle && handle->session) handle->session->idle();
}

extern "C" void qz_media_stop(MediaSession* handle) {
    if (handle && handle->session) handle->session->stop();
}

extern "C" void qz_media_destroy(MediaSession* handle) { delete handle; }
