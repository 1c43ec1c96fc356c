// The filter's standby services and the composition with GDI text.
#include "filter/standby/standby_win.h"

#include "filter/log/format_text.h"

namespace qz {

StandbyServices standby_services(LogSink log) {
    StandbyServices s;
    // The sink is moved into the lambda and lives as long as the service. A false result makes
    // StandbyPicture decode again at its next rebuild, so a lasting failure is logged once per
    // rebuild.
    s.decode_logo = [log = std::move(log)](LogoPixels& out) {
        const HRESULT hr = decode_standby_logo(out);
        if (log)
            log(SUCCEEDED(hr) ? format_line(L"Loaded embedded QZLAB standby logo: %ux%u", out.width, out.height)
                              : format_line(L"Could not decode embedded QZLAB standby logo: 0x%08X", unsigned(hr)));
        return SUCCEEDED(hr);
    };
    s.paint_text = paint_standby_text;
    return s;
}

bool compose_standby_frame(SubtypeCode code, uint32_t w, uint32_t h, std::span<const uint8_t> logo, uint32_t logo_w,
                           uint32_t logo_h, std::wstring_view text, std::vector<uint8_t>& out) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    // With equal unit sizes the view only changes type and copies nothing.
    const std::u16string_view text16(reinterpret_cast<const char16_t*>(text.data()), text.size());
    // The char16_t view and the painter argument select the portable overload, so this does not
    // call itself.
    return compose_standby_frame(code, w, h, logo, logo_w, logo_h, text16, out, paint_standby_text);
}

}  // namespace qz
