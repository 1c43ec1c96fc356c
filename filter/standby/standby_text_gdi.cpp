// The standby text, drawn with GDI into a DIB section over the canvas.
#include "filter/standby/standby_win.h"

#include "channel/win32/win_handle.h"

#include <cstring>

namespace qz {

bool paint_standby_text(uint8_t* canvas, uint32_t w, uint32_t h, const StandbyTextBox& box, std::u16string_view text) {
    UniqueHdc dc(CreateCompatibleDC(nullptr));
    if (!dc) return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = LONG(w);
    // A negative height makes the DIB top-down like the canvas. At 32 bits a row has no padding,
    // so both sides are w × 4 bytes per row and one memcpy moves the whole picture.
    bmi.bmiHeader.biHeight = -LONG(h);
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject dib(CreateDIBSection(dc.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || !bits) return false;
    const size_t bytes = size_t(w) * h * 4;
    {
        const ObjectSelection bitmap = select_object(dc.get(), dib.get());
        if (!bitmap) return false;
        // The canvas goes in first because antialiased glyph edges are blended with the pixels
        // beneath them.
        std::memcpy(bits, canvas, bytes);

        // The font is declared before its selection and so destroyed after it; GDI must not delete
        // an object that is still selected into a DC.
        UniqueGdiObject font(CreateFontW(-box.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                                         L"Microsoft YaHei UI"));
        const ObjectSelection font_selection =
            select_object(dc.get(), font.get());  // the default font when creation failed
        SetBkMode(dc.get(), TRANSPARENT);
        SetTextColor(dc.get(), RGB(0x1F, 0x2D, 0x5C));
        RECT rect{box.left, box.top, box.right, box.bottom};
        DrawTextW(dc.get(), reinterpret_cast<const wchar_t*>(text.data()), int(text.size()), &rect,
                  DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        // GDI may batch drawing calls, so the text is certain to be in `bits` only after the
        // flush.
        GdiFlush();
        std::memcpy(canvas, bits, bytes);
    }
    // GDI text output does not maintain the alpha byte, so it is made opaque again for the whole
    // canvas, starting at byte 3 of the first pixel.
    for (size_t i = 3; i < bytes; i += 4) canvas[i] = 255;
    return true;
}

}  // namespace qz
