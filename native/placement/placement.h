#pragma once
// Where a picture or a video frame lands on the media canvas: fitted inside
// the canvas keeping its display aspect, centred, shifted by the layout's
// offsets (possibly beyond the canvas edges), and the part of it that stays
// visible. Integer arithmetic throughout, so a source of the canvas's own
// aspect fills it exactly. Pure: both trees.
#include <cstdint>

namespace qz {

// A display aspect as the ratio num / den: a picture's pixel width and
// height, or a video's sample aspect times its coded size. A zero term
// counts as 1.
struct Aspect {
    uint64_t num = 1;
    uint64_t den = 1;
};

struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The placed picture in canvas coordinates; x and y may be negative and the
// rectangle may reach beyond the canvas.
struct PlacedRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const PlacedRect&, const PlacedRect&) = default;
};

// fit_rect: a source of `aspect`, turned by `rotation` degrees clockwise
// (90 and 270 invert the aspect), fitted into canvas_w x canvas_h: the full
// width when it fits (height at least 1), else the full height (width
// 1..canvas_w); centred, then moved by (ox, oy). Positions beyond the i32
// range saturate.
PlacedRect fit_rect(int32_t canvas_w, int32_t canvas_h, Aspect aspect, int32_t rotation, int32_t ox, int32_t oy);

// A rotation in degrees brought into 0..359 (a video's own rotation added to
// the layout's is normalised this way).
int32_t normalized_rotation(int64_t degrees);

// The size a picture is reduced to at load so that its larger side is at
// most max_side: the long side becomes max_side exactly, the short side
// floor(short * max_side / long), at least 1. Smaller pictures keep their
// size (they are never enlarged at load).
PixelSize reduced_size(PixelSize size, uint32_t max_side);

// The part of a placed rectangle that lies on a canvas_w x canvas_h canvas:
// where it goes on the canvas and where it starts inside the placed picture.
struct VisiblePart {
    int32_t canvasX = 0;
    int32_t canvasY = 0;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool empty() const noexcept { return width < 1 || height < 1; }
};
VisiblePart visible_part(const PlacedRect& placed, int32_t canvas_w, int32_t canvas_h);

}  // namespace qz
