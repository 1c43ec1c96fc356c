#pragma once
// OutputSettingsDialog: the plug-in's settings in a plain Win32 dialog,
// modal over OBS's main window (OBS's own widgets belong to a C++ toolkit
// built with another compiler, which this module cannot join). It shows a
// SettingsDialogModel and hands it the user's changes: what the cameras
// show, the transport, the cameras, auto start; below them a status line
// and a start/stop button, refreshed every 250 ms; Save and Cancel. While
// the output runs, everything but auto start is locked. A fixed layout,
// scaled to the window's DPI and clamped to the work area of its monitor,
// stands in for a scroll area. User-interface thread only; one dialog at a
// time.
#include "obs-plugin/core/settings_dialog_model.h"
#include "obs-plugin/ui/tool_tips.h"

#include "channel/win32/win_handle.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class OutputSettingsDialog {
public:
    // What the dialog asks of the plug-in while it is open.
    struct Services {
        std::function<OutputState()> poll;             // every 250 ms, and after start/stop
        std::function<void(bool on)> setOutputActive;  // the start/stop button
    };

    OutputSettingsDialog(SettingsDialogModel& model, Services services, TextLookup text);
    OutputSettingsDialog(const OutputSettingsDialog&) = delete;
    OutputSettingsDialog& operator=(const OutputSettingsDialog&) = delete;

    // Shows the dialog over `owner` until it is closed: true for Save.
    bool run(HWND owner);

    // The dialog shown now, or null.
    static HWND shown();

private:
    static INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM w, LPARAM l);

    void create_controls();
    HWND add(const wchar_t* window_class, int id, DWORD style, const std::string& text = {});
    HWND item(int id) const { return GetDlgItem(dialog_, id); }
    void on_command(int id, int code);
    // The model into the controls; `refill`: the source combo box too.
    void sync(bool refill);
    void fill_sources();
    // The status line and the start/stop button from a fresh poll; the
    // locked state follows the output.
    void refresh_status();
    // Positions top to bottom, then the dialog's size within the work area.
    void layout();
    int scale(int v) const { return MulDiv(v, dpi_, 96); }

    SettingsDialogModel& model_;
    Services services_;
    TextLookup text_;
    HWND dialog_ = nullptr;
    int dpi_ = 96;
    qz::UniqueGdiObject font_;
    ToolTips tips_;
    std::vector<std::wstring> targetTexts_;  // each camera's full text
    bool placed_ = false;                    // centred once
};
