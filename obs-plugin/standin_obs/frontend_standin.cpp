// Stand-in obs-frontend-api.dll: event callbacks, Tools-menu entries, the
// main window, the current and preview scene and the scene list (from the
// stand-in obs.dll's collection) and studio mode, driven by the host
// program. Without studio mode there is no preview scene, as in OBS. OBS's
// front end is Qt's, whose objects belong to the user-interface thread: a
// call from another thread is logged as an error. Test-only.
#include "obs-plugin/obs_api/obs_api.h"
#include "obs-plugin/standin_obs/frontend_state.h"
#include "obs-plugin/standin_obs/standin_harness.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds the event callbacks and Tools-menu entries in two lists behind one mutex and lets the host
// program set them off by hand. Both triggers copy what they need under the lock and make the call
// after letting it go, so a callback may itself register or remove entries. The main window handle
// is a plain pointer kept outside that lock.
struct MenuItem {
    std::string name;
    obs_frontend_cb callback;
    void* data;
};

std::mutex g_mutex;
std::vector<std::pair<obs_frontend_event_cb, void*>> g_events;
std::vector<MenuItem> g_menu;
std::atomic<HWND> g_main_window{nullptr};
std::atomic<DWORD> g_ui_thread{0};
std::atomic<bool> g_studio_mode{false};

void on_ui_thread(const char* function) {
    const DWORD ui = g_ui_thread;
    if (ui && GetCurrentThreadId() != ui)
        blog(LOG_ERROR, "[frontend] %s called off the user-interface thread", function);
}

}  // namespace

namespace standin_frontend {

HWND main_window() { return g_main_window; }
DWORD ui_thread() { return g_ui_thread; }

}  // namespace standin_frontend

extern "C" {

void obs_frontend_add_event_callback(obs_frontend_event_cb callback, void* data) {
    std::lock_guard lock(g_mutex);
    g_events.emplace_back(callback, data);
}

void obs_frontend_remove_event_callback(obs_frontend_event_cb callback, void* data) {
    std::lock_guard lock(g_mutex);
    // Compares function and data together: the same function registered with other data stays, and
    // equal duplicates all go at once.
    std::erase(g_events, std::pair{callback, data});
}

void obs_frontend_add_tools_menu_item(const char* name, obs_frontend_cb callback, void* data) {
    on_ui_thread(__func__);
    std::lock_guard lock(g_mutex);
    g_menu.push_back({name ? name : "", callback, data});
    blog(LOG_INFO, "[frontend] Tools menu entry %u: %s", static_cast<unsigned>(g_menu.size()), name ? name : "");
}

void* obs_frontend_get_main_window_handle(void) {
    on_ui_thread(__func__);
    return g_main_window;
}

obs_source_t* obs_frontend_get_current_scene(void) {
    on_ui_thread(__func__);
    return qz_standin_scene(false);
}

obs_source_t* obs_frontend_get_current_preview_scene(void) {
    on_ui_thread(__func__);
    return g_studio_mode ? qz_standin_scene(true) : nullptr;
}

bool obs_frontend_preview_program_mode_active(void) {
    on_ui_thread(__func__);
    return g_studio_mode;
}

// The scenes of the collection in its order, each with a reference.
void obs_frontend_get_scenes(struct obs_frontend_source_list* sources) {
    on_ui_thread(__func__);
    qz_standin_scene_list(sources);
}

void qz_standin_frontend_event(int32_t event) {
    std::vector<std::pair<obs_frontend_event_cb, void*>> callbacks;
    {
        std::lock_guard lock(g_mutex);
        callbacks = g_events;
    }
    for (auto& [callback, data] : callbacks) callback(static_cast<obs_frontend_event>(event), data);
}

bool qz_standin_frontend_click(int32_t index) {
    MenuItem item;
    {
        std::lock_guard lock(g_mutex);
        // The index counts from 1, like the number logged at registration: with two entries, 1 and
        // 2 pass while 0 and 3 return false.
        if (index < 1 || static_cast<size_t>(index) > g_menu.size()) return false;
        item = g_menu[static_cast<size_t>(index) - 1];
    }
    blog(LOG_INFO, "[frontend] Tools menu: %s", item.name.c_str());
    item.callback(item.data);
    return true;
}

void qz_standin_frontend_set_main_window(void* window) {
    g_main_window = static_cast<HWND>(window);
    g_ui_thread = GetCurrentThreadId();
}

void qz_standin_frontend_studio_mode(bool on) {
    g_studio_mode = on;
    qz_standin_frontend_event(on ? OBS_FRONTEND_EVENT_STUDIO_MODE_ENABLED : OBS_FRONTEND_EVENT_STUDIO_MODE_DISABLED);
}

}  // extern "C"
