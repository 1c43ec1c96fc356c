#pragma once
// Windows side of the standby picture: the logo from the module's
// resources through WIC, the text through GDI, and the services a filter
// object hands to its StandbyPicture.
#include "filter/log/log_sink.h"
#include "filter/standby/standby_picture.h"

#include <windows.h>

#include <string_view>

namespace qz {

// Decodes RT_RCDATA 101 of the module that holds this code into straight
// BGRA (WIC, 32bppBGRA). S_OK with `out` filled, or the failing result with
// `out` empty.
HRESULT decode_standby_logo(LogoPixels& out);

// Draws `text` centred and word-wrapped in `box` on the top-down BGRA
// canvas: a DIB section in a memory DC, the face "Microsoft YaHei UI" at
// height -fontHeight, antialiased, colour RGB(0x1F, 0x2D, 0x5C), then
// every alpha byte set to 255. False without a DC or DIB section.
bool paint_standby_text(uint8_t* canvas, uint32_t w, uint32_t h, const StandbyTextBox& box, std::u16string_view text);

// The filter's standby services: decode_standby_logo logging
// "Loaded embedded QZLAB standby logo: %ux%u" or
// "Could not decode embedded QZLAB standby logo: 0x%08X" through `log`
// (may be empty), and paint_standby_text.
StandbyServices standby_services(LogSink log);

// compose_standby_frame with the GDI text.
bool compose_standby_frame(SubtypeCode code, uint32_t w, uint32_t h, std::span<const uint8_t> logo, uint32_t logo_w,
                           uint32_t logo_h, std::wstring_view text, std::vector<uint8_t>& out);

}  // namespace qz
