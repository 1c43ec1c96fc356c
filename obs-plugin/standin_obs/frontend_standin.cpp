// Stand-in obs-frontend-api.dll: event callbacks, Tools-menu entries and
// the main window, driven by the host program. Test-only.
#include "obs-plugin/obs_api/obs_api.h"
#include "obs-plugin/standin_obs/standin_harness.h"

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
void* g_main_window = nullptr;

}  // namespace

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
    std::lock_guard lock(g_mutex);
    g_menu.push_back({name ? name : "", callback, data});
    blog(LOG_INFO, "[frontend] Tools menu entry %u: %s", static_cast<unsigned>(g_menu.size()), name ? name : "");
}

void* obs_frontend_get_main_window_handle(void) { return g_main_window; }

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

void qz_standin_frontend_set_main_window(void* window) { g_main_window = window; }

}  // extern "C"
