// The media exports (qz_media_*, qz_inspect, qz_pick) over the media
// session, the media probe and the file picker. A session handle is this
// file's MediaSession, which owns the session object; the handles alive are
// listed, so that a call with any other pointer, or from another thread
// than the one that created the session, fails instead of reaching it.
#include "native/api/export_barrier.h"
#include "native/api/last_error_text.h"
#include "native/files/file_picker.h"
#include "native/files/media_probe.h"
#include "native/include/qzvcam_native.h"
#include "native/media/media_error.h"
#include "native/session/media_session.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <unordered_set>

struct MediaSession {
    std::unique_ptr<qz::MediaSession> session;
    DWORD thread = GetCurrentThreadId();  // the only thread that may use it
};

using qz::api::guarded_media;
using qz::api::LastErrorText;

namespace {

// Compares sizes only. fields_of fills the target by position, so a reordered field would pass
// this check and still be copied wrongly.
static_assert(sizeof(MediaLayout) == sizeof(qz::LayoutFields));

qz::LayoutFields fields_of(const MediaLayout& l) {
    return {l.width, l.height, l.fps, l.rotation, l.offsetX, l.offsetY};
}

// The handles qz_media_create returned and qz_media_destroy has not freed.
class LiveHandles {
public:
    void add(MediaSession* handle) {
        const std::lock_guard lock(mutex_);
        handles_.insert(handle);
    }
    // Whether `handle` is alive and belongs to the calling thread (which
    // alone may destroy it, so it stays alive while this thread uses it).
    bool usable(MediaSession* handle) const noexcept {
        const std::lock_guard lock(mutex_);
        return handles_.count(handle) != 0 && handle->thread == GetCurrentThreadId();
    }
    // Takes a usable handle off the list; false for any other.
    bool remove(MediaSession* handle) noexcept {
        const std::lock_guard lock(mutex_);
        if (handles_.count(handle) == 0 || handle->thread != GetCurrentThreadId()) return false;
        handles_.erase(handle);
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_set<const MediaSession*> handles_;
};

LiveHandles& live_handles() {
    static LiveHandles handles;
    return handles;
}

// A call with a null, unknown or foreign handle fails with the library's
// own text.
qz::MediaSession& session_of(MediaSession* handle) {
    if (!live_handles().usable(handle)) throw qz::MediaError(qz::api::kMediaFailureText);
    return *handle->session;
}

// A null pointer argument fails the call the same way.
template <class T>
T* required(T* pointer) {
    if (!pointer) throw qz::MediaError(qz::api::kMediaFailureText);
    return pointer;
}

// The layout as the session takes it: null stays null (and is refused).
struct LayoutArgument {
    // Copies the caller's fields and remembers separately whether there was a layout, as zeroed
    // fields alone could not tell null from a layout of zeros.
    explicit LayoutArgument(const MediaLayout* l)
        : present(l != nullptr), fields(l ? fields_of(*l) : qz::LayoutFields{}) {}
    // The pointer leads into this object and is valid only as long as the object lives.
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
    // The text is replaced only when the outcome brings one; otherwise the thread's earlier text
    // stays.
    if (o.text) LastErrorText().set(o.text);
    return o.result;
}

extern "C" int32_t qz_inspect(const wchar_t* path, int32_t isImage, MediaInfo* out) {
    LastErrorText text;
    return guarded_media(text, 0, [&] {
        MediaInfo& info = *required(out);
        qz::inspect_media(required(path), isImage != 0, info);
        return 1;
    });
}

extern "C" MediaSession* qz_media_create(uint32_t instance, const MediaLayout* layout) {
    LastErrorText text;
    return guarded_media(text, static_cast<MediaSession*>(nullptr), [&] {
        const LayoutArgument l(layout);
        auto handle = std::make_unique<MediaSession>();
        handle->session = qz::MediaSession::create(instance, l.get());
        live_handles().add(handle.get());
        return handle.release();
    });
}

extern "C" int32_t qz_media_open(MediaSession* handle, const wchar_t* path, int32_t isImage) {
    LastErrorText text;
    return guarded_media(text, 0, [&] {
        session_of(handle).open(required(path), isImage != 0);
        return 1;
    });
}

extern "C" int32_t qz_media_next(MediaSession* handle, FrameInfo* out) {
    LastErrorText text;
    return guarded_media(text, 0, [&] {
        qz::MediaSession& session = session_of(handle);
        FrameInfo& frame = *required(out);
        frame = FrameInfo{};
        const qz::VideoFrameInfo info = session.next();
        frame.pts = info.pts;
        frame.duration = info.duration;
        frame.hasFrame = info.hasFrame;
        frame.endOfStream = info.endOfStream;
        frame.hardware = info.hardware;
        return 1;
    });
}

extern "C" int32_t qz_media_present(MediaSession* handle, const MediaLayout* layout) {
    LastErrorText text;
    return guarded_media(text, 0, [&] {
        // The temporary lives to the end of this statement, so its pointer holds throughout
        // present() but must not be kept afterwards.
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
    if (live_handles().usable(handle)) handle->session->idle();
}

extern "C" void qz_media_stop(MediaSession* handle) {
    if (live_handles().usable(handle)) handle->session->stop();
}

extern "C" void qz_media_destroy(MediaSession* handle) {
    if (live_handles().remove(handle)) delete handle;
}
