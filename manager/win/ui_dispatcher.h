#pragma once
// Tasks for the UI thread: any thread posts one; the UI thread runs them in
// order from its message loop (a private message to a message-only window
// that this object owns).
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace qz::manager {

class UiDispatcher {
public:
    UiDispatcher() = default;
    ~UiDispatcher();
    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

    // On the UI thread, before any post.
    bool create();
    // From any thread; false when the task cannot be delivered.
    bool post(std::function<void()> task);

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void run_tasks();

    HWND hwnd_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace qz::manager
