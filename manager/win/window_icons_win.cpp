#include "manager/win/window_icons_win.h"

#include "manager/core/app_identity.h"

#include <vector>

namespace qz::manager {

SIZE icon_sizes(unsigned dpi) {
    const unsigned d = icon_dpi(dpi);
    return {GetSystemMetricsForDpi(SM_CXSMICON, d), GetSystemMetricsForDpi(SM_CXICON, d)};
}

std::string apply_window_icons(HWND window, const std::string& label, WinWindowIcons& icons,
                               const PropertyStoreSource& stores) {
    const SIZE size = icon_sizes(GetDpiForWindow(window));
    const HINSTANCE self = GetModuleHandleW(nullptr);
    auto load = [self](int px) {
        return static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, px, px, 0));
    };
    HICON small = load(size.cx);
    if (!small) return std::to_string(GetLastError());
    HICON big = load(size.cy);
    if (!big) {
        const DWORD error = GetLastError();
        DestroyIcon(small);
        return std::to_string(error);
    }
    // The old pair is destroyed only after the window holds the new one.
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    icons.store(label, small, big);

    if (label != kMainWindowLabel) return {};
    const int length = GetWindowTextLengthW(window);
    std::vector<wchar_t> title(static_cast<size_t>(length) + 1);
    GetWindowTextW(window, title.data(), length + 1);
    return set_taskbar_identity(window, title.data(), stores);
}

}  // namespace qz::manager
