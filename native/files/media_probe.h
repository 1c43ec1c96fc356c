#pragma once
// qz_inspect: a picture's or video's stored size, its rotation (pictures:
// 90 for EXIF orientations 5 to 8; videos: their clockwise display
// rotation) and the aspect it is shown with, read without decoding pixels. COM (multithreaded apartment) is initialised for the
// call. Throws MediaError with the refusal's or failure's text.
#include "native/include/qzvcam_native.h"

namespace qz {

// `out` is zeroed once COM is up, then filled.
void inspect_media(const wchar_t* path, bool is_image, MediaInfo& out);

}  // namespace qz
