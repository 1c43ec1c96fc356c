// Stand-in obs-frontend-api.dll, the harness's hands on a dialog that a
// module shows over OBS's main window: the open dialog found as a user sees
// it (a visible dialog window of the user-interface thread, owned by the
// main window, the topmost of them), its controls pressed and chosen by id
// as a click does (a disabled or hidden one refuses), described in the log
// (one line per control: text, state, items, tool tip), and captured as a
// PNG of the window as it is drawn. Run on the user-interface thread, also
// inside the dialog's own loop. Test-only.
#include "channel/win32/utf8.h"
#include "obs-plugin/obs_api/obs_api.h"
#include "obs-plugin/standin_obs/frontend_state.h"
#include "obs-plugin/standin_obs/standin_harness.h"

#include <commctrl.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

std::string utf8(const std::wstring& w) { return qz::to_utf8(w); }
std::wstring wide(const std::string& s) { return qz::to_wide(s); }

std::wstring window_text(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring class_name(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// A text on one line of the log: quotes and backslashes escaped, line
// breaks as "\n".
std::string quoted(const std::wstring& text) {
    std::string out = "\"";
    for (char c : utf8(text)) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            continue;
        } else {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
    }
    return out + "\"";
}

std::vector<HWND> thread_windows() {
    std::vector<HWND> windows;
    EnumThreadWindows(
        standin_frontend::ui_thread(),
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> open_dialogs() {
    std::vector<HWND> dialogs;
    for (HWND w : thread_windows())
        if (IsWindowVisible(w) && class_name(w) == L"#32770" &&
            GetWindow(w, GW_OWNER) == standin_frontend::main_window())
            dialogs.push_back(w);
    return dialogs;
}

HWND open_dialog() {
    const std::vector<HWND> dialogs = open_dialogs();
    if (dialogs.empty()) blog(LOG_ERROR, "[frontend] no dialog is open");
    return dialogs.empty() ? nullptr : dialogs.front();
}

// A control of the open dialog a user can reach: there, visible, enabled.
HWND usable_control(int32_t id) {
    HWND dialog = open_dialog();
    HWND control = dialog ? GetDlgItem(dialog, id) : nullptr;
    if (!control) {
        if (dialog) blog(LOG_ERROR, "[frontend] the dialog has no control %d", id);
        return nullptr;
    }
    if (!IsWindowVisible(control) || !IsWindowEnabled(control)) {
        blog(LOG_WARNING, "[frontend] control %d cannot be used (hidden or disabled)", id);
        return nullptr;
    }
    return control;
}

// The text of `control`'s tool, from the tool tip windows the dialog owns.
std::wstring tool_tip(HWND dialog, HWND control) {
    for (HWND w : thread_windows()) {
        if (class_name(w) != TOOLTIPS_CLASSW || GetWindow(w, GW_OWNER) != dialog) continue;
        std::wstring text(4096, L'\0');
        TOOLINFOW ti{};
        ti.cbSize = TTTOOLINFOW_V2_SIZE;
        ti.uFlags = TTF_IDISHWND;
        ti.hwnd = dialog;
        ti.uId = reinterpret_cast<UINT_PTR>(control);
        ti.lpszText = text.data();
        SendMessageW(w, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&ti));
        text.resize(wcslen(text.c_str()));
        if (!text.empty()) return text;
    }
    return {};
}

std::string describe_control(HWND dialog, HWND control) {
    const std::wstring cls = class_name(control);
    std::string line = "[frontend] control " + std::to_string(GetDlgCtrlID(control)) + " class=" + utf8(cls) +
                       " enabled=" + (IsWindowEnabled(control) ? "1" : "0") +
                       " visible=" + (IsWindowVisible(control) ? "1" : "0");
    if (_wcsicmp(cls.c_str(), L"Button") == 0)
        line += " checked=" + std::to_string(SendMessageW(control, BM_GETCHECK, 0, 0));
    line += " text=" + quoted(window_text(control));
    if (_wcsicmp(cls.c_str(), L"ComboBox") == 0) {
        std::wstring items;
        const LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::wstring item(static_cast<size_t>(SendMessageW(control, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
            item.resize(
                static_cast<size_t>(SendMessageW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
            items += (i ? L"|" : L"") + item;
        }
        line += " items=" + quoted(items) + " current=" + std::to_string(SendMessageW(control, CB_GETCURSEL, 0, 0));
    }
    return line + " tip=" + quoted(tool_tip(dialog, control));
}

bool save_png(HBITMAP bitmap, const std::wstring& path) {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmap> source;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    UINT w = 0, h = 0;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    return SUCCEEDED(
               CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) &&
           SUCCEEDED(factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, &source)) &&
           SUCCEEDED(source->GetSize(&w, &h)) && SUCCEEDED(factory->CreateStream(&stream)) &&
           SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
           SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
           SUCCEEDED(frame->SetSize(w, h)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
           SUCCEEDED(frame->WriteSource(source.Get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
           SUCCEEDED(encoder->Commit());
}

}  // namespace

extern "C" {

bool qz_standin_frontend_press(int32_t id) {
    HWND control = usable_control(id);
    if (!control) return false;
    SendMessageW(control, BM_CLICK, 0, 0);
    return true;
}

bool qz_standin_frontend_select(int32_t id, int32_t index) {
    HWND control = usable_control(id);
    if (!control || SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR) return false;
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
    return true;
}

bool qz_standin_frontend_describe() {
    HWND dialog = open_dialog();
    if (!dialog) return false;
    RECT r{};
    GetWindowRect(dialog, &r);
    blog(LOG_INFO, "[frontend] dialog %s %ldx%ld", quoted(window_text(dialog)).c_str(), r.right - r.left,
         r.bottom - r.top);
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        blog(LOG_INFO, "%s", describe_control(dialog, c).c_str());
    return true;
}

// The dialog as drawn now (its window's own surface, so also where
// another window covers it).
bool qz_standin_frontend_screenshot(const char* path) {
    HWND dialog = open_dialog();
    if (!dialog || !path) return false;
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r{};
    GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC window_dc = GetWindowDC(dialog);
    HDC memory = CreateCompatibleDC(window_dc);
    HBITMAP bitmap = CreateCompatibleBitmap(window_dc, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, w, h, window_dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(dialog, window_dc);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool saved = copied && save_png(bitmap, wide(path));
    if (SUCCEEDED(com)) CoUninitialize();
    DeleteObject(bitmap);
    blog(saved ? LOG_INFO : LOG_ERROR, "[frontend] screenshot %dx%d %s: %s", w, h, saved ? "saved" : "failed", path);
    return saved;
}

void qz_standin_frontend_close_dialogs() {
    for (HWND dialog : open_dialogs()) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

}  // extern "C"
