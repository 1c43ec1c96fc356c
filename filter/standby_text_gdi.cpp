// The standby text, drawn with GDI into a DIB section over the canvas.
#include "filter/standby_win.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

namespace qz {
namespace {

struct DcDeleter {
    void operator()(HDC dc) const noexcept { DeleteDC(dc); }
};
struct ObjectDeleter {
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
using UniqueDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;
using UniqueGdiObject = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, ObjectDeleter>;

// Selects an object into a DC for the scope.
class Selection {
public:
    // A null object selects nothing: previous_ stays null, ok() is false and the destructor leaves
    // the DC alone.
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
    // Puts the old object back, since GDI objects should not be deleted while selected. Declare a
    // Selection after the owner of its object, so that it is destroyed first.
    ~Selection() {
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    bool ok() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace

// Copies the canvas into a bitmap, draws there and copies the result back. The canvas is untouched
// when the DC, the bitmap or its selection fails.
bool paint_standby_text(uint8_t* canvas, uint32_t w, uint32_t h, const StandbyTextBox& box, std::u16string_view text) {
    UniqueDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = LONG(w);
    // A negative height makes the bitmap top-down like the canvas. At 32 bits per pixel its rows
    // have no padding, so one memcpy moves the whole image.
    bmi.bmiHeader.biHeight = -LONG(h);
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject dib(CreateDIBSection(dc.get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || !bits) return false;
    const size_t bytes = size_t(w) * h * 4;
    {
        Selection bitmap(dc.get(), dib.get());
        if (!bitmap.ok()) return false;
        // The canvas goes in before the text so that antialiased edges blend with the real
        // background.
        std::memcpy(bits, canvas, bytes);

        // A negative height asks for character height rather than cell height.
        UniqueGdiObject font(CreateFontW(-box.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                         DEFAULT_PITCH, L"Microsoft YaHei UI"));
        Selection font_selection(dc.get(), font.get());  // the DC's default font when creation failed
        SetBkMode(dc.get(), TRANSPARENT);
        SetTextColor(dc.get(), RGB(0x1F, 0x2D, 0x5C));
        RECT rect{box.left, box.top, box.right, box.bottom};
        DrawTextW(dc.get(), reinterpret_cast<const wchar_t*>(text.data()), int(text.size()), &rect,
                  DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        // GDI may batch its calls; the flush makes sure the text is in the bits before they are
        // read directly.
        GdiFlush();
        std::memcpy(canvas, bits, bytes);
    }
    // GDI text drawing does not maintain the alpha byte, so every pixel is made opaque again.
    for (size_t i = 3; i < bytes; i += 4) canvas[i] = 255;
    return true;
}

}  // namespace qz
