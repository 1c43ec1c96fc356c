// The media exports (qz_media_*, qz_inspect, qz_pick). The media session,
// the media probe and the file picker are not part of this library yet:
// each export answers its failure result with a failure text.
#include "native/api/export_barrier.h"
#include "native/api/last_error_text.h"
#include "native/include/qzvcam_native.h"

using qz::api::guarded_media;
using qz::api::LastErrorText;

namespace {

constexpr char kPickerUnavailable[] = "系统选择器不可用，可直接粘贴或拖入路径。";

// Thrown by every media export until the media work is built; the barrier
// turns it into kMediaFailureText.
struct MediaNotBuilt {};

template <class R>
R not_built() {
    throw MediaNotBuilt{};
}

}  // namespace

extern "C" int32_t qz_pick(HWND, uint32_t, int32_t, int32_t, const wchar_t*, wchar_t* out, uint32_t outChars) {
    if (!out || outChars < 2) return 0;
    out[0] = L'\0';
    LastErrorText().set(kPickerUnavailable);
    return 0;
}

extern "C" int32_t qz_inspect(const wchar_t*, int32_t, MediaInfo*) {
    LastErrorText text;
    return guarded_media(text, 0, not_built<int32_t>);
}

extern "C" MediaSession* qz_media_create(uint32_t, const MediaLayout*) {
    LastErrorText text;
    return guarded_media(text, static_cast<MediaSession*>(nullptr), not_built<MediaSession*>);
}

extern "C" int32_t qz_media_open(MediaSession*, const wchar_t*, int32_t) {
    LastErrorText text;
    return guarded_media(text, 0, not_built<int32_t>);
}

extern "C" int32_t qz_media_next(MediaSession*, FrameInfo*) {
    LastErrorText text;
    return guarded_media(text, 0, not_built<int32_t>);
}

extern "C" int32_t qz_media_present(MediaSession*, const MediaLayout*) {
    LastErrorText text;
    return guarded_media(text, 0, not_built<int32_t>);
}

extern "C" int32_t qz_media_render(MediaSession*, const MediaLayout*) {
    LastErrorText text;
    return guarded_media(text, 0, not_built<int32_t>);
}

extern "C" int32_t qz_media_publish(MediaSession*) {
    LastErrorText text;
    return guarded_media(text, 0, not_built<int32_t>);
}

extern "C" void qz_media_idle(MediaSession*) {}

extern "C" void qz_media_stop(MediaSession*) {}

extern "C" void qz_media_destroy(MediaSession*) {}
