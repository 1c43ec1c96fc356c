/*
 * Gives each control two tools in one tool tip window: one bound to the control's window handle,
 * the other to its rectangle in the dialog. create() comes first, set() adds or updates both
 * tools, and moved() has to follow each change of position.
 */
#include "obs-plugin/ui/tool_tips.h"

void ToolTips::create(HWND dialog, int max_width) {
    dialog_ = dialog;
    window_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, nullptr, nullptr);
    if (window_) SendMessageW(window_, TTM_SETMAXTIPWIDTH, 0, max_width);
}

TOOLINFOW ToolTips::tool(HWND control, bool by_rectangle) const {
    TOOLINFOW ti{};
    // The size comctl32 5 and 6 both accept.
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = dialog_;
    ti.uFlags = TTF_SUBCLASS | (by_rectangle ? 0 : TTF_IDISHWND);
    // A tool is identified by its owner window and this id, so the handle and the control id keep
    // the pair apart.
    ti.uId = by_rectangle ? static_cast<UINT_PTR>(GetDlgCtrlID(control)) : reinterpret_cast<UINT_PTR>(control);
    if (by_rectangle) {
        GetWindowRect(control, &ti.rect);
        // Rectangle tools use the dialog's client coordinates, not the screen's.
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&ti.rect), 2);
    }
    return ti;
}

void ToolTips::set(HWND control, const std::wstring& text) {
    if (!window_ || !control) return;
    for (bool by_rectangle : {false, true}) {
        TOOLINFOW ti = tool(control, by_rectangle);
        std::wstring copy = text;
        ti.lpszText = copy.data();
        // The query writes into its structure, so a separate one protects the text in `ti`.
        TOOLINFOW probe = tool(control, by_rectangle);
        if (SendMessageW(window_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&probe)))
            SendMessageW(window_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
        else
            SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

void ToolTips::moved(HWND control) {
    if (!window_ || !control) return;
    TOOLINFOW ti = tool(control, true);
    SendMessageW(window_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}
