/*
 * Turns FFmpeg's negative codes into readable text and exceptions; check() passes zero and
 * positive codes through.
 */
#include "native/video/ffmpeg_handles.h"

#include "native/media/media_error.h"

namespace qz::ff {

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int check(int code, const char* step) {
    if (code < 0) throw MediaError(library_failure_text(step, error_text(code)));
    return code;
}

}  // namespace qz::ff
