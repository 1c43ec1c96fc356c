#include "manager/win/ui_dispatcher.h"

namespace qz::manager {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr wchar_t kClassName[] = L"QZVCAMManager.UiTasks";

}  // namespace

UiDispatcher::~UiDispatcher() {
    if (hwnd_) DestroyWindow(hwnd_);
}

bool UiDispatcher::create() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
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
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    } else if (msg == kRunTasks) {
        if (auto* self = reinterpret_cast<UiDispatcher*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->run_tasks();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace qz::manager
