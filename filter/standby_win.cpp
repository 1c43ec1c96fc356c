// The filter's standby services and the composition with GDI text.
#include "filter/standby_win.h"

#include <cwchar>

namespace qz {

// The decode callback takes ownership of log, so it can run after this function has returned.
StandbyServices standby_services(std::function<void(const std::wstring&)> log) {
    StandbyServices s;
    s.decode_logo = [log = std::move(log)](LogoPixels& out) {
        const HRESULT hr = decode_standby_logo(out);
        wchar_t line[96];
        if (SUCCEEDED(hr)) {
            swprintf(line, 96, L"Loaded embedded QZLAB standby logo: %ux%u", out.width, out.height);
        } else {
            swprintf(line, 96, L"Could not decode embedded QZLAB standby logo: 0x%08X", unsigned(hr));
        }
        // The check is needed because calling an empty std::function throws.
        if (log) log(line);
        return SUCCEEDED(hr);
    };
    s.paint_text = paint_standby_text;
    return s;
}

bool compose_standby_frame(StandbyLayout layout, uint32_t w, uint32_t h, std::span<const uint8_t> logo,
                           uint32_t logo_w, uint32_t logo_h, std::wstring_view text, std::vector<uint8_t>& out) {
    // The view below reinterprets wchar_t text as char16_t without copying, which needs units of
    // equal size, as on Windows. The text need only live until the call returns.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const std::u16string_view text16(reinterpret_cast<const char16_t*>(text.data()), text.size());
    return compose_standby_frame(layout, w, h, logo, logo_w, logo_h, text16, out, paint_standby_text);
}

}  // namespace qz
