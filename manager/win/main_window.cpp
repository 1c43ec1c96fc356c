#include "manager/win/main_window.h"

#include "manager/core/app_identity.h"
#include "manager/win/window_class.h"

#include <dwmapi.h>

#include <utility>

namespace qz::manager {
namespace {

constexpr wchar_t kClassName[] = L"QZVCAMManager.Main";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// DWMWA_USE_IMMERSIVE_DARK_MODE, missing from MinGW's headers.
constexpr DWORD kDarkModeAttribute = 20;

}  // namespace

SIZE main_window_outer_size(UINT dpi) {
    RECT r{0, 0, MulDiv(kMainWindowWidth, static_cast<int>(dpi), 96),
           MulDiv(kMainWindowHeight, static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&r, kStyle, FALSE, 0, dpi);
    return {r.right - r.left, r.bottom - r.top};
}

MainWindow::~MainWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
}

bool MainWindow::create(const std::wstring& title, Events events) {
    events_ = std::move(events);
    register_window_class(kClassName, window_proc, LoadCursorW(nullptr, IDC_ARROW),
                          reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    const SIZE size = main_window_outer_size(GetDpiForSystem());
    hwnd_ = CreateWindowExW(0, kClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy,
                            nullptr, nullptr, GetModuleHandleW(nullptr), this);
    return hwnd_ != nullptr;
}

void MainWindow::show_and_focus() {
    if (!hwnd_) return;
    ShowWindow(hwnd_, SW_SHOW);
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    SetForegroundWindow(hwnd_);
}

void MainWindow::hide() {
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void MainWindow::set_theme(const std::string& theme) {
    BOOL dark = FALSE;
    if (theme == "dark")
        dark = TRUE;
    else if (theme != "light") {
        DWORD light = 1, size = sizeof(light);
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
        dark = light == 0;
    }
    DwmSetWindowAttribute(hwnd_, kDarkModeAttribute, &dark, sizeof(dark));
}

LRESULT CALLBACK MainWindow::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = window_object<MainWindow>(hwnd, msg, lp);
    if (self && msg == WM_NCCREATE) self->hwnd_ = hwnd;
    return self ? self->handle(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT MainWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            if (events_.closeRequested) events_.closeRequested();
            return 0;
        case WM_GETMINMAXINFO: {
            const SIZE min = main_window_outer_size(GetDpiForWindow(hwnd_));
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            info->ptMinTrackSize = {min.cx, min.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            if (events_.dpiChanged) events_.dpiChanged();
            return 0;
        }
        case WM_SIZE: {
            RECT client{};
            GetClientRect(hwnd_, &client);
            if (events_.resized) events_.resized(client);
            return 0;
        }
        case WM_DESTROY:
            if (events_.destroyed) events_.destroyed();
            return 0;
        case WM_NCDESTROY: {
            const HWND gone = std::exchange(hwnd_, nullptr);
            SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
            return DefWindowProcW(gone, msg, wp, lp);
        }
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace qz::manager
