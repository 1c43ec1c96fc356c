#include "native/files/media_probe.h"

#include "channel/win32/win_handle.h"
#include "native/media/media_error.h"
#include "native/picture/image_source.h"
#include "native/video/video_probe.h"

#include <objbase.h>

namespace qz {

void inspect_media(const wchar_t* path, bool is_image, MediaInfo& out) {
    check_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED), "COM");
    const ComApartment apartment(true);
    out = MediaInfo{};
    if (is_image) {
        const auto picture = ImageSource::load(path, false, 0);
        out.width = picture->width();
        out.height = picture->height();
        out.rotation = picture->orientation() >= 5 ? 90 : 0;
        out.aspect = double(out.width) / double(out.height);
    } else {
        // The opening steps alone; the demuxer closes with the probe.
        const VideoProbe video = open_video(path ? reinterpret_cast<const char16_t*>(path) : u"");
        out.width = uint32_t(video.width);
        out.height = uint32_t(video.height);
        out.rotation = uint32_t(video.rotation);
        out.aspect = video.aspect;
    }
    // A picture stored as 4000 by 3000 with orientation 6 has rotation 90, so its aspect goes from
    // 1.333 to 0.75 while width and height stay as stored.
    if (out.rotation == 90 || out.rotation == 270) out.aspect = 1.0 / out.aspect;
}

}  // namespace qz
