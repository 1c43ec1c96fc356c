#include "manager/win/ui_dispatcher.h"

#include "manager/win/window_class.h"

namespace qz::manager {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr wchar_t kClassName[] = L"QZVCAMManager.UiTasks";

}  // namespace

UiDispatcher::~UiDispatcher() {
    if (hwnd_) DestroyWindow(hwnd_);
}

bool UiDispatcher::create() {
    register_window_class(kClassName, window_proc);
    hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
    return hwnd_ != nullptr;
}

bool UiDispatcher::post(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        if (!hwnd_) return false;
        tasks_.push_back(std::move(task));
    }
    return PostMessageW(hwnd_, kRunTasks, 0, 0) != FALSE;
}

void UiDispatcher::run_tasks() {
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

LRESULT CALLBACK UiDispatcher::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = window_object<UiDispatcher>(hwnd, msg, lp);
    if (self && msg == kRunTasks) {
        self->run_tasks();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace qz::manager
