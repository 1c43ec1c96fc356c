#include "obs-plugin/module/plugin_state.h"

#include "obs-plugin/obs_api/obs_log.h"

namespace {

void show_warning(const std::string& text) {
    LOG_CONTROL(LOG_WARNING, "%s", text.c_str());
    plugin().warnings.show(static_cast<HWND>(obs_frontend_get_main_window_handle()), plugin_text("Settings.Title"),
                           text);
}

}  // namespace

PluginState::PluginState()
    : session(flags, targets, mediaFoundation, nv12, view, rgb32, yuy2, plugin_text, show_warning) {}

PluginState& plugin() {
    static PluginState state;
    return state;
}

std::string plugin_text(const char* key) { return obs_module_text(key); }

void set_output_active(bool on) {
    PluginState& p = plugin();
    p.session.set_output_active(on, p.settings.selection);
}
