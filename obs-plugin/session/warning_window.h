#pragma once
// show_warning: a small modeless message window over OBS's main window
// (title, text, OK), so that OBS's user-interface thread never blocks on
// it. User-interface thread only; close_all at unload, before the module
// goes away.
#include <windows.h>

#include <string>
#include <vector>

class WarningWindows {
public:
    WarningWindows() = default;
    ~WarningWindows() = default;
    WarningWindows(const WarningWindows&) = delete;
    WarningWindows& operator=(const WarningWindows&) = delete;

    void show(HWND owner, const std::string& title, const std::string& text);
    void close_all();

private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l);

    std::vector<HWND> windows_;
    ATOM class_ = 0;
};
