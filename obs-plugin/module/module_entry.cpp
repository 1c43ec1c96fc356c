// The module's exports to OBS (load, unload, locale, version), its
// front-end events, its Tools-menu entry and its hotkeys. Every entry from
// OBS catches what it throws: no exception crosses into OBS.
#include "channel/settings/instance_settings.h"
#include "obs-plugin/core/fanout_rules.h"
#include "obs-plugin/core/nv12_timing.h"
#include "obs-plugin/module/guarded_call.h"
#include "obs-plugin/module/plugin_state.h"
#include "obs-plugin/module/settings_command.h"
#include "obs-plugin/module/settings_file.h"
#include "obs-plugin/nv12/nv12_encoder.h"
#include "obs-plugin/obs_api/obs_log.h"

namespace {

constexpr char kModuleName[] = "qz-vcam-obs-brige";

void log_fanout_event(const char* event, const qz::ChannelHeader& h, int32_t result, uint32_t count) {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    LOG_FANOUT(result != 0 ? LOG_WARNING : LOG_INFO, "%s",
               fanout_event_text(event, h, result, count, now.QuadPart, frequency.QuadPart).c_str());
}

void log_fanout_warning(const char* text) { LOG_FANOUT(LOG_WARNING, "%s", text); }

void stop_for_gone_view(void*) noexcept {
    guarded("view", [] { plugin().session.stop_for_gone_view(); });
}

void restart_for_new_spec(void*) noexcept {
    guarded("restart", [] {
        PluginState& p = plugin();
        p.session.restart_for_new_spec(p.settings.selection);
    });
}

// The main-rendered callbacks (graphics thread). The RGB32 one also
// settles the NV12 path's timestamp base and watches the output: a scene
// or source the user removed stops it, a new output size or rate of OBS
// restarts it, on the user-interface thread.
void render_rgb32_frame(void*) noexcept {
    guarded("RGB32 frame", [] {
        PluginState& p = plugin();
        if (p.session.view_gone()) obs_queue_task(OBS_TASK_UI, stop_for_gone_view, nullptr, false);
        if (p.session.spec_changed()) obs_queue_task(OBS_TASK_UI, restart_for_new_spec, nullptr, false);
        p.rgb32.render();
    });
}

void render_yuy2_frame(void*) noexcept {
    guarded("YUY2 frame", [] { plugin().yuy2.render(); });
}

void on_frontend_event(obs_frontend_event event, void*) noexcept {
    guarded("front-end event", [&] {
        PluginState& p = plugin();
        switch (event) {
            case OBS_FRONTEND_EVENT_FINISHED_LOADING:
                p.flags.consumerStartupEnabled = true;
                if (p.settings.autoStart) set_output_active(true);
                LOG_NV12(LOG_INFO, "OBS frontend finished loading; consumer startup enabled");
                break;
            case OBS_FRONTEND_EVENT_EXIT:
                // The headers stay (Idle) until unload, which closes them.
                p.flags.consumerStartupEnabled = false;
                p.session.exit();
                break;
            case OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING:
                if (p.flags.active && p.settings.selection.type != OutputType::Program) set_output_active(false);
                break;
            case OBS_FRONTEND_EVENT_SCENE_CHANGED:
            case OBS_FRONTEND_EVENT_STUDIO_MODE_ENABLED:
            case OBS_FRONTEND_EVENT_STUDIO_MODE_DISABLED:
            case OBS_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED: p.session.follow_scene(); break;
            default: break;
        }
    });
}

// A hotkey's start or stop, queued to the user-interface thread.
void hotkey_action(bool on) {
    guarded(on ? "start" : "stop", [on] { set_output_active(on); });
}

// The thread borrows the stop event's handle, so the event must stay open until the thread has
// ended.
DWORD WINAPI worker_main(void*) {
    PluginState& p = plugin();
    p.nv12.run_worker(p.workerStop.get());
    return 0;
}

bool load() {
    PluginState& p = plugin();
    p.targets.install_logger(log_fanout_event, log_fanout_warning);
    p.settings = read_settings_file(p.module, qz::read_instance_count());
    p.flags.transport = p.settings.transport;
    p.flags.targetMask = p.settings.targetMask;
    p.flags.active = false;
    p.flags.occupied = p.session.any_target_occupied();

    register_nv12_types(p.nv12Encoders);

    p.workerStop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!p.workerStop) return false;
    obs_frontend_add_event_callback(on_frontend_event, nullptr);
    p.worker.reset(CreateThread(nullptr, 0, worker_main, nullptr, 0, nullptr));
    if (!p.worker) {
        LOG_MODULE(LOG_ERROR, "The NV12 worker thread could not be started: %lu", GetLastError());
        obs_frontend_remove_event_callback(on_frontend_event, nullptr);
        p.workerStop.reset();
        return false;
    }
    obs_add_main_rendered_callback(render_rgb32_frame, nullptr);
    p.rgb32CallbackRegistered = true;
    obs_add_main_rendered_callback(render_yuy2_frame, nullptr);
    p.yuy2CallbackRegistered = true;

    // OBS's own widgets cannot be reached from this module: the settings
    // dialog (with the start/stop button) opens from the Tools menu, and
    // the output also starts and stops by hotkeys.
    obs_frontend_add_tools_menu_item(plugin_text("Settings.Title").c_str(), show_output_settings, nullptr);
    p.hotkeys.install(p.flags, hotkey_action, plugin_text);

    LOG_MODULE(LOG_INFO,
               "Loaded with native OBS controls. enabled=%d transport=%s; NV12, genuine GPU YUY2, and RGB32 "
               "use direct-sample asynchronous readback.",
               p.flags.active ? 1 : 0, transport_text(p.settings.transport));
    return true;
}

void unload() {
    PluginState& p = plugin();
    p.flags.active = false;
    p.flags.lockedSpec.clear();
    p.hotkeys.remove();
    p.warnings.close_all();
    obs_frontend_remove_event_callback(on_frontend_event, nullptr);
    p.flags.consumerStartupEnabled = false;
    if (p.worker) {
        SetEvent(p.workerStop.get());
        WaitForSingleObject(p.worker.get(), INFINITE);  // the worker stops the NV12 path on its way out
        p.worker.reset();
    }
    obs_enter_graphics();
    p.targets.stop_textures("session-stop");
    obs_leave_graphics();
    p.workerStop.reset();
    p.view.release();
    if (p.yuy2CallbackRegistered) {
        obs_remove_main_rendered_callback(render_yuy2_frame, nullptr);
        p.yuy2CallbackRegistered = false;
    }
    if (p.rgb32CallbackRegistered) {
        obs_remove_main_rendered_callback(render_rgb32_frame, nullptr);
        p.rgb32CallbackRegistered = false;
    }
    // Joins its thread after the goodbye: before the graphics context.
    p.mediaFoundation.stop(true);
    obs_enter_graphics();
    p.yuy2.destroy();
    p.rgb32.destroy();
    p.targets.release(true);
    obs_leave_graphics();
    LOG_MODULE(LOG_INFO, "Unloaded");
}

}  // namespace

extern "C" {

// Defines obs_module_text and the locale exports, with en-US as the fallback language.
OBS_MODULE_USE_DEFAULT_LOCALE(kModuleName, "en-US")

void obs_module_set_pointer(obs_module_t* module) { plugin().module = module; }
// Together with the setter and the version export, this does the job of OBS_DECLARE_MODULE, but
// keeps the pointer in the plug-in state, where load() also uses it.
obs_module_t* obs_current_module(void) { return plugin().module; }
uint32_t obs_module_ver(void) { return kModuleApiVersion; }

const char* obs_module_name(void) { return obs_module_text("Plugin.Name"); }
const char* obs_module_description(void) { return obs_module_text("Plugin.Description"); }

bool obs_module_load(void) {
    // Stays false when load() throws, so OBS sees a failed load.
    bool loaded = false;
    guarded("load", [&] { loaded = load(); });
    return loaded;
}

void obs_module_unload(void) { guarded("unload", unload); }

}  // extern "C"
