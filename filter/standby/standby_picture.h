#pragma once
// The per-filter standby picture: the decoded logo and the composed frame
// of the connected format and size, copied into every standby sample.
// Composition runs once per (format, width, height); each fill is then one
// memcpy. Not thread-safe: the delivery thread owns it.
#include "filter/standby/standby_compose.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qz {

// Straight-alpha BGRA, top-down, stride width × 4; empty until decoded.
struct LogoPixels {
    std::vector<uint8_t> bgra;
    uint32_t width = 0;
    uint32_t height = 0;
};

// What the picture needs from the platform. decode_logo fills the logo and
// answers true, or leaves it empty (it is tried again at the next rebuild);
// paint_text draws the text (empty: laid out but not drawn).
struct StandbyServices {
    std::function<bool(LogoPixels&)> decode_logo;
    StandbyTextPainter paint_text;
};

class StandbyPicture {
public:
    explicit StandbyPicture(StandbyServices services = {}) : services_(std::move(services)) {}

    // Forgets the composed frame (the next fill composes again); the logo stays.
    void discard() noexcept;

    const LogoPixels& logo() const noexcept { return logo_; }

    // Copies the standby frame of (code, w, h) into dest (frame_bytes of it),
    // composing first when the key or the cached size does not match. A
    // picture that cannot be composed is black of the format.
    friend void fill_standby_frame(StandbyPicture& picture, SubtypeCode code, uint8_t* dest, uint32_t w, uint32_t h);

private:
    void rebuild(SubtypeCode code, uint32_t w, uint32_t h, size_t size);

    StandbyServices services_;
    LogoPixels logo_;
    std::vector<uint8_t> cache_;
    SubtypeCode keyCode_{};
    uint32_t keyWidth_ = 0;
    uint32_t keyHeight_ = 0;
    bool keyed_ = false;
};

void fill_standby_frame(StandbyPicture& picture, SubtypeCode code, uint8_t* dest, uint32_t w, uint32_t h);

}  // namespace qz
