#include "manager/win/tray_icon.h"

#include "manager/win/resource_ids.h"
#include "manager/win/window_class.h"

#include <shellapi.h>

namespace qz::manager {
namespace {

constexpr UINT kTrayCallback = WM_APP + 2;
constexpr UINT kTrayId = 1;
constexpr wchar_t kClassName[] = L"QZVCAMManager.Tray";

NOTIFYICONDATAW icon_data(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kTrayId;
    return data;
}

HICON load_tray_image() {
    const HINSTANCE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(kTrayImageResource), RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
    auto* bytes = loaded ? static_cast<BYTE*>(LockResource(loaded)) : nullptr;
    if (!bytes) return nullptr;
    return CreateIconFromResourceEx(bytes, SizeofResource(self, found), TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR);
}

std::string last_error_text() { return std::to_string(GetLastError()); }

}  // namespace

TrayIcon::~TrayIcon() {
    if (window_) {
        NOTIFYICONDATAW data = icon_data(window_);
        Shell_NotifyIconW(NIM_DELETE, &data);
        DestroyWindow(window_);
    }
    if (menu_) DestroyMenu(menu_);
    if (image_) DestroyIcon(image_);
}

std::string TrayIcon::create(const TrayTexts& texts, ItemChosen chosen) {
    chosen_ = std::move(chosen);
    image_ = load_tray_image();
    if (!image_) return "Tray image unavailable: " + last_error_text();
    menu_ = CreatePopupMenu();
    if (!menu_ || !AppendMenuW(menu_, MF_STRING, static_cast<UINT_PTR>(Item::Open), texts.open.c_str()) ||
        !AppendMenuW(menu_, MF_STRING, static_cast<UINT_PTR>(Item::Exit), texts.exit.c_str()))
        return "Tray menu unavailable: " + last_error_text();
    register_window_class(kClassName, window_proc);
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_) return "Tray window unavailable: " + last_error_text();
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    tooltip_ = texts.tooltip;
    if (!add()) return "Tray icon unavailable: " + last_error_text();
    return {};
}

bool TrayIcon::add() {
    NOTIFYICONDATAW data = icon_data(window_);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallback;
    data.hIcon = image_;
    lstrcpynW(data.szTip, tooltip_.c_str(), ARRAYSIZE(data.szTip));
    return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

std::string TrayIcon::set_texts(const TrayTexts& texts) {
    const std::wstring* labels[2] = {&texts.open, &texts.exit};
    const Item items[2] = {Item::Open, Item::Exit};
    for (int k = 0; k < 2; ++k) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<wchar_t*>(labels[k]->c_str());
        if (!SetMenuItemInfoW(menu_, static_cast<UINT>(items[k]), FALSE, &info))
            return "Tray menu text: " + last_error_text();
    }
    tooltip_ = texts.tooltip;
    NOTIFYICONDATAW data = icon_data(window_);
    data.uFlags = NIF_TIP;
    lstrcpynW(data.szTip, tooltip_.c_str(), ARRAYSIZE(data.szTip));
    if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return "Tray tooltip: " + last_error_text();
    return {};
}

void TrayIcon::show_menu() {
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close on a click outside.
    SetForegroundWindow(window_);
    const UINT chosen =
        TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr);
    PostMessageW(window_, WM_NULL, 0, 0);
    if (chosen && chosen_) chosen_(static_cast<Item>(chosen));
}

LRESULT CALLBACK TrayIcon::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = window_object<TrayIcon>(hwnd, msg, lp);
    if (self && msg == kTrayCallback) {
        const UINT event = LOWORD(lp);
        if (event == WM_RBUTTONUP || event == WM_LBUTTONUP || event == WM_CONTEXTMENU) self->show_menu();
        return 0;
    }
    if (self && self->taskbarCreated_ && msg == self->taskbarCreated_) {
        self->add();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace qz::manager
