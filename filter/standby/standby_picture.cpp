/*
 * Keeps one composed frame and copies it into the buffers it is asked to fill. fill_standby_frame
 * compares the request with the key of the cached frame, calls rebuild on a mismatch and then
 * copies. rebuild leaves the cache at the requested size even when composition fails, so the copy
 * does not depend on its success.
 */
#include "filter/standby/standby_picture.h"

#include <cstring>

namespace qz {

void StandbyPicture::discard() noexcept {
    cache_.clear();
    cache_.shrink_to_fit();
    keyed_ = false;
}

void StandbyPicture::rebuild(SubtypeCode code, uint32_t w, uint32_t h, size_t size) {
    if (logo_.bgra.empty() && services_.decode_logo) {
        LogoPixels decoded;
        // Decoding goes into a local, so a failed or inconsistent result leaves logo_ empty and
        // the next rebuild tries again.
        if (services_.decode_logo(decoded) && decoded.width != 0 && decoded.height != 0 &&
            decoded.bgra.size() == size_t(decoded.width) * decoded.height * 4) {
            logo_ = std::move(decoded);
        }
    }
    if (!compose_standby_frame(code, w, h, logo_.bgra, logo_.width, logo_.height, kStandbyText, cache_,
                               services_.paint_text) ||
        cache_.size() != size) {
        cache_.resize(size);
        fill_black_frame(code, cache_.data(), w, h);
    }
    // The key is set for the black fallback too, so a failing composition is not repeated on every
    // fill.
    keyCode_ = code;
    keyWidth_ = w;
    keyHeight_ = h;
    keyed_ = true;
}

void fill_standby_frame(StandbyPicture& picture, SubtypeCode code, uint8_t* dest, uint32_t w, uint32_t h) {
    const uint64_t size = frame_bytes(code, w, h);
    if (size == 0) return;
    if (!picture.keyed_ || picture.keyCode_ != code || picture.keyWidth_ != w || picture.keyHeight_ != h ||
        picture.cache_.size() != size) {
        picture.rebuild(code, w, h, size_t(size));
    }
    std::memcpy(dest, picture.cache_.data(), size_t(size));
}

}  // namespace qz
