/*
 * Shows messages in modeless popup windows and keeps each handle in windows_ until that window is
 * destroyed. show registers the window class on first use and passes this as the creation
 * parameter, which window_proc stores in the window's user data. A button or the close box
 * destroys the window, and WM_DESTROY then takes its handle off the list. close_all destroys what
 * is still open, then unregisters the class.
 */
#include "obs-plugin/session/warning_window.h"

#include "channel/win32/module_path.h"
#include "channel/win32/utf8.h"

#include <algorithm>

namespace {

constexpr wchar_t kClassName[] = L"QzRivuWarningWindow";
constexpr int kTextId = 100;

// show and close_all must use the same handle, since Windows finds a class by name and instance.
HINSTANCE this_module() { return qz::module_at(reinterpret_cast<const void*>(&this_module)); }

}  // namespace

LRESULT CALLBACK WarningWindows::window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    // Null until WM_NCCREATE has stored it; WM_GETMINMAXINFO can arrive earlier.
    auto* self = reinterpret_cast<WarningWindows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            // DefWindowProcW must still see this message: its nonzero answer lets creation go on.
            break;
        }
        case WM_COMMAND:
            if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) DestroyWindow(window);
            return 0;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_DESTROY:
            if (self) std::erase(self->windows_, window);
            return 0;
        default: break;
    }
    return DefWindowProcW(window, message, w, l);
}

void WarningWindows::show(HWND owner, const std::string& title, const std::string& text) {
    HINSTANCE instance = this_module();
    if (!class_) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = window_proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        class_ = RegisterClassExW(&wc);
        // class_ stays 0 here, so the next show tries to register again.
        if (!class_) return;
    }
    // The window keeps this pointer, so the object must outlive it.
    HWND window =
        CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, qz::to_wide(title).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        CW_USEDEFAULT, CW_USEDEFAULT, 440, 170, owner, nullptr, instance, this);
    if (!window) return;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HWND label = CreateWindowExW(0, L"STATIC", qz::to_wide(text).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 16, 14, 400,
                                 70, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), instance, nullptr);
    HWND ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 330, 92, 86,
                              26, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
    for (HWND child : {label, ok})
        if (child) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    windows_.push_back(window);
    ShowWindow(window, SW_SHOWNORMAL);
}

void WarningWindows::close_all() {
    while (!windows_.empty()) {
        HWND window = windows_.back();
        // DestroyWindow runs WM_DESTROY before it returns, so the handle is normally off the list
        // already; the erase below ends the loop even if destroying failed.
        DestroyWindow(window);
        std::erase(windows_, window);
    }
    // Windows refuses to unregister a class that still has windows, hence the loop first.
    if (class_) UnregisterClassW(kClassName, this_module());
    class_ = 0;
}
