#pragma once
// The standby picture: a light checkerboard, the logo in the middle and a
// line of text beneath it, drawn in BGRA and converted into the connected
// format (convert/, BT.709 limited range). Pure: the text is drawn by a
// painter the caller supplies (GDI in the filter, standby_win.h).
#include "filter/media/media_types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace qz {

// "等待输入信号"
inline constexpr std::u16string_view kStandbyText = u"\u7B49\u5F85\u8F93\u5165\u4FE1\u53F7";

inline constexpr uint32_t kStandbyMaxSide = 8192;

// Checker colours and the text colour, as B, G, R.
inline constexpr uint8_t kCheckerDark[3] = {255, 233, 225};
inline constexpr uint8_t kCheckerLight[3] = {254, 242, 237};
inline constexpr uint8_t kStandbyTextColour[3] = {0x5C, 0x2D, 0x1F};

struct StandbyTextBox {
    int32_t left, top, right, bottom;  // DrawText rectangle
    int32_t fontHeight;                // character height in pixels (the font asks for -fontHeight)
};

// Placement of the picture's parts at w × h for a logo of lw × lh (0 × 0
// without logo). The logo scale is min(0.22 h / lh, 0.3 w / lw), evaluated
// exactly in integers, so the drawn size never loses a pixel to rounding
// (1920 × 1080 with a 1053 × 282 logo: 576 × 154 at (672, 373)).
struct StandbyGeometry {
    uint32_t tile;
    uint32_t logoLeft, logoTop, logoWidth, logoHeight;
    StandbyTextBox text;
};
StandbyGeometry standby_geometry(uint32_t w, uint32_t h, uint32_t logo_w, uint32_t logo_h, bool has_text);

// Draws `text` into the top-down BGRA canvas (stride w × 4) within `box`.
// False when it cannot draw at all (no device context or bitmap); the
// picture is then not composed.
using StandbyTextPainter =
    std::function<bool(uint8_t* canvas, uint32_t w, uint32_t h, const StandbyTextBox& box, std::u16string_view text)>;

// Composes the standby frame of `code` into `out` (resized to its frame
// bytes): RGB32 and ARGB32 bottom-up and opaque, NV12 and YUY2 converted.
// Logo: straight-alpha BGRA, top-down, stride lw × 4; ignored unless it
// holds lw × lh × 4 bytes. With a non-empty text the logo moves up by
// min(top, h / 12) and `paint_text` (when set) draws the text. False for a
// code that is not offered, w or h of 0 or above 8192, and for sizes the
// format cannot hold (NV12 odd w or h, YUY2 odd w); RGB takes any size.
bool compose_standby_frame(SubtypeCode code, uint32_t w, uint32_t h, std::span<const uint8_t> logo, uint32_t logo_w,
                           uint32_t logo_h, std::u16string_view text, std::vector<uint8_t>& out,
                           const StandbyTextPainter& paint_text = {});

// Black of a format: NV12 Y 16 and U, V 128; YUY2 16, 128, 16, 128;
// RGB32 and ARGB32 B 0, G 0, R 0, A 255. Writes frame_bytes(code, w, h).
void fill_black_frame(SubtypeCode code, uint8_t* dest, uint32_t w, uint32_t h);

}  // namespace qz
