/*
 * Builds the two user texts for a failed step, one from an HRESULT and one from a media library's
 * message.
 */
#include "native/media/media_error.h"

#include <cstdio>

namespace qz {

std::string hresult_failure_text(std::string_view step, int32_t hr) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
    std::string text(step);
    text += " 失败（";
    text += code;
    text += "）。请检查媒体格式或显卡驱动。";
    return text;
}

std::string library_failure_text(std::string_view step, std::string_view library_text) {
    constexpr size_t kMaxLibraryText = 63;
    // n is the index of the first byte left out, so the cut is clean once that byte starts a
    // character. A text of 63 bytes or fewer is kept whole, and library_text[n] is not read.
    size_t n = std::min(library_text.size(), kMaxLibraryText);
    // Never end inside a multi-byte character: back up over continuation bytes.
    if (n < library_text.size())
        while (n > 0 && (static_cast<unsigned char>(library_text[n]) & 0xC0) == 0x80) --n;
    std::string text(step);
    text += ": ";
    text.append(library_text.substr(0, n));
    return text;
}

}  // namespace qz
