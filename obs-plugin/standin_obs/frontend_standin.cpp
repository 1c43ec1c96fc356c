// Stand-in obs-frontend-api.dll: event callbacks, Tools-menu entries, the
// main window, the current and preview scene (from the stand-in obs.dll's
// collection) and studio mode, driven by the host program. Without studio
// mode there is no preview scene, as in OBS. Test-only.
#include "obs-plugin/obs_api/obs_api.h"
#include "obs-plugin/standin_obs/standin_harness.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct MenuItem {
    std::string name;
    obs_frontend_cb callback;
    void* data;
};

std::mutex g_mutex;
std::vector<std::pair<obs_frontend_event_cb, void*>> g_events;
std::vector<MenuItem> g_menu;
void* g_main_window = nullptr;
std::atomic<bool> g_studio_mode{false};

}  // namespace

extern "C" {

void obs_frontend_add_event_callback(obs_frontend_event_cb callback, void* data) {
    std::lock_guard lock(g_mutex);
    g_events.emplace_back(callback, data);
}

void obs_frontend_remove_event_callback(obs_frontend_event_cb callback, void* data) {
    std::lock_guard lock(g_mutex);
    std::erase(g_events, std::pair{callback, data});
}

void obs_frontend_add_tools_menu_item(const char* name, obs_frontend_cb callback, void* data) {
    std::lock_guard lock(g_mutex);
    g_menu.push_back({name ? name : "", callback, data});
    blog(LOG_INFO, "[frontend] Tools menu entry %u: %s", static_cast<unsigned>(g_menu.size()), name ? name : "");
}

void* obs_frontend_get_main_window_handle(void) { return g_main_window; }

obs_source_t* obs_frontend_get_current_scene(void) { return qz_standin_scene(false); }
obs_source_t* obs_frontend_get_current_preview_scene(void) { return g_studio_mode ? qz_standin_scene(true) : nullptr; }
bool obs_frontend_preview_program_mode_active(void) { return g_studio_mode; }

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
        if (index < 1 || static_cast<size_t>(index) > g_menu.size()) return false;
        item = g_menu[static_cast<size_t>(index) - 1];
    }
    blog(LOG_INFO, "[frontend] Tools menu: %s", item.name.c_str());
    item.callback(item.data);
    return true;
}

void qz_standin_frontend_set_main_window(void* window) { g_main_window = window; }

void qz_standin_frontend_studio_mode(bool on) {
    g_studio_mode = on;
    qz_standin_frontend_event(on ? OBS_FRONTEND_EVENT_STUDIO_MODE_ENABLED : OBS_FRONTEND_EVENT_STUDIO_MODE_DISABLED);
}

}  // extern "C"
