// Stand-in obs.dll, OBS's user-interface task queue (obs_queue_task with
// OBS_TASK_UI). A queued task runs on the user-interface thread's message
// loop, as OBS's queued calls run in its Qt event loop: so also inside a
// modal dialog's own loop. A task queued with `wait` on that thread runs at
// once. Test-only.
#include "obs-plugin/standin_obs/standin_state.h"

#include <deque>
#include <mutex>
#include <utility>

namespace standin {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr wchar_t kClassName[] = L"QzStandinUiTasks";

std::mutex g_tasks_mutex;
std::deque<std::pair<obs_task_t, void*>> g_ui_tasks;
std::atomic<DWORD> g_ui_thread{0};
std::atomic<HWND> g_ui_window{nullptr};

void run_tasks() {
    for (;;) {
        std::pair<obs_task_t, void*> t;
        {
            std::lock_guard lock(g_tasks_mutex);
            if (g_ui_tasks.empty()) return;
            t = g_ui_tasks.front();
            g_ui_tasks.pop_front();
        }
        t.first(t.second);
    }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != kRunTasks) return DefWindowProcW(window, message, w, l);
    run_tasks();
    return 0;
}

// The message window the queue wakes, made on the user-interface thread.
void make_window() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
    g_ui_window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

}  // namespace
}  // namespace standin

using namespace standin;

extern "C" {

void obs_queue_task(enum obs_task_type type, obs_task_t task, void* param, bool wait) {
    if (type != OBS_TASK_UI || !task) return;
    if (wait && GetCurrentThreadId() == g_ui_thread) {
        task(param);
        return;
    }
    {
        std::lock_guard lock(g_tasks_mutex);
        g_ui_tasks.emplace_back(task, param);
    }
    if (HWND window = g_ui_window) PostMessageW(window, kRunTasks, 0, 0);
}

// --- harness ---------------------------------------------------------------

void qz_standin_run_ui_tasks() {
    if (!g_ui_thread) {
        g_ui_thread = GetCurrentThreadId();
        make_window();
    }
    run_tasks();
}

}  // extern "C"
