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
    // Looks for a top-level window titled `title` for up to `ms`, then
    // posts WM_COMMAND `button` (IDOK, IDCANCEL) to it.
    DialogPresser(std::wstring title, int button, DWORD ms = 15000);
    ~DialogPresser();  // joins
    DialogPresser(const DialogPresser&) = delete;
    DialogPresser& operator=(const DialogPresser&) = delete;

    // After the join: whether the dialog was found and pressed.
    bool pressed();

private:
    std::atomic<bool> pressed_{false};
    std::thread thread_;
};

}  // namespace testkit
