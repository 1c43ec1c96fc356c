#pragma once
// Window "main": a top-level window of 960 x 640 logical pixels inner size
// at least, created hidden, whose client area holds the web host. Owns the
// window; what its messages mean is the application's (close requests,
// destruction, DPI changes, size changes).
#include <windows.h>

#include <functional>
#include <string>

namespace qz::manager {

class MainWindow {
public:
    struct Events {
        std::function<void()> closeRequested;
        std::function<void()> destroyed;
        std::function<void()> dpiChanged;
        std::function<void(const RECT& client)> resized;
    };

    MainWindow() = default;
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Hidden, titled, sized for the dpi of the primary monitor.
    bool create(const std::wstring& title, Events events);
    HWND handle() const { return hwnd_; }
    bool exists() const { return hwnd_ != nullptr; }

    // Shows, restores and focuses it, in this order; failures are ignored.
    void show_and_focus();
    void hide();
    // "dark", "light" or none (the system's): the title bar follows.
    void set_theme(const std::string& theme);

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

    HWND hwnd_ = nullptr;
    Events events_;
};

// The outer size of a window whose client area is 960 x 640 logical pixels
// at `dpi`.
SIZE main_window_outer_size(UINT dpi);

}  // namespace qz::manager
