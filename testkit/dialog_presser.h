#pragma once
// Presses a button of a dialog that another thread or process shows: finds
// the window by its title and posts the button's command, from a thread of
// its own, so that the caller can block in the call that shows it.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace testkit {

class DialogPresser {
public:
    // Looks for a top-level window titled `title` for up to `ms`, types
    // `name` into its first edit box when one is given, then posts
    // WM_COMMAND `button` (IDOK, IDCANCEL) to it. A dialog still open a few
    // seconds after the press is cancelled, so that no test hangs on it.
    DialogPresser(std::wstring title, int button, DWORD ms = 15000, std::wstring name = {});
    ~DialogPresser();  // joins
    DialogPresser(const DialogPresser&) = delete;
    DialogPresser& operator=(const DialogPresser&) = delete;

    // After the join: whether the dialog was found and pressed.
    bool pressed();
    // After the join: whether it stayed open after the press.
    bool stuck();

private:
    std::atomic<bool> pressed_{false};
    std::atomic<bool> stuck_{false};
    std::thread thread_;
};

}  // namespace testkit
