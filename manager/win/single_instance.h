#pragma once
// The single-instance guard, keyed by the application identifier: the
// mutex "<id>-sim" marks the running instance, its message-only window of
// class "<id>-sic" named "<id>-siw" receives a second launch's arguments
// and working directory (WM_COPYDATA). Owns the mutex and the window.
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <functional>
#include <string>

namespace qz::manager {

class SingleInstance {
public:
    // A second launch's command line and working directory.
    using SecondLaunch = std::function<void(std::wstring commandLine, std::wstring directory)>;

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Outcome { First, HandedOver, Failed };

    // First: this process is the instance and `onSecond` runs (on the UI
    // thread, from its message loop) for every later launch. HandedOver:
    // another instance runs and has been given this launch.
    Outcome claim(SecondLaunch onSecond);

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    bool hand_over();

    UniqueHandle mutex_;
    HWND window_ = nullptr;
    SecondLaunch onSecond_;
};

}  // namespace qz::manager
