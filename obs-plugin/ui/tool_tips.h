#pragma once
// The tool tips of a dialog's controls: one tool tip window, owned by the
// dialog (and destroyed with it), with a tool per control that shows while
// the pointer rests on the control, also while it is disabled (the pointer
// then moves over the dialog itself, so the control has a second tool
// there, by its rectangle). Texts may hold line breaks. User-interface
// thread only.
#include <windows.h>

#include <commctrl.h>

#include <string>

class ToolTips {
public:
    // `max_width`: where lines wrap, in pixels.
    void create(HWND dialog, int max_width);
    // Sets the text of `control`'s tool (added the first time).
    void set(HWND control, const std::wstring& text);
    // After `control` moved: its rectangle tool follows it.
    void moved(HWND control);

private:
    TOOLINFOW tool(HWND control, bool by_rectangle) const;

    HWND dialog_ = nullptr;
    HWND window_ = nullptr;
};
