// The module's exports to OBS (load, unload, locale, version), its
// front-end events and its Tools-menu entries. Every entry from OBS
// catches what it throws: no exception crosses into OBS.
#include "channel/settings/instance_settings.h"
#include "obs-plugin/core/fanout_rules.h"
#include "obs-plugin/core/nv12_timing.h"
#include "obs-plugin/module/plugin_state.h"
#include "obs-plugin/module/settings_file.h"
#include "obs-plugin/nv12/nv12_encoder.h"
#include "obs-plugin/obs_api/obs_log.h"

#include <exception>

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

template <class F>
void guarded(const char* where, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        LOG_MODULE(LOG_ERROR, "%s failed: %s", where, e.what());
    } catch (...) {
        LOG_MODULE(LOG_ERROR, "%s failed", where);
    }
}

void set_output_active(bool on) {
    PluginState& p = plugin();
    p.session.set_output_active(on, p.settings.selection);
}

// The one main-rendered callback: the first frame time OBS renders after
// the NV12 path started becomes the path's timestamp base, unless the
// encoder set it first.
void render_main_frame(void*) noexcept {
    PluginFlags& f = plugin().flags;
    if (!f.basePending || f.timestampBase.load() != 0) return;
    settle_timestamp_base(f, obs_get_video_frame_time());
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
                // The channels stay until unload, which closes them.
                p.flags.consumerStartupEnabled = false;
                p.flags.active = false;
                p.nv12.stop();
                break;
            case OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING:
                if (p.flags.active && p.settings.selection.type != OutputType::Program) set_output_active(false);
                break;
            default: break;
        }
    });
}

void tools_start(void*) noexcept {
    guarded("start", [] { set_output_active(true); });
}
void tools_stop(void*) noexcept {
    guarded("stop", [] { set_output_active(false); });
}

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
    obs_add_main_rendered_callback(render_main_frame, nullptr);
    p.renderCallbackRegistered = true;

    // Until the settings dialog exists, the Tools menu starts and stops the output.
    const char* label = transport_label(p.settings.transport);
    obs_frontend_add_tools_menu_item(expand_text(plugin_text("Button.Start"), {label}).c_str(), tools_start, nullptr);
    obs_frontend_add_tools_menu_item(expand_text(plugin_text("Button.Stop"), {label}).c_str(), tools_stop, nullptr);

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
    p.warnings.close_all();
    obs_frontend_remove_event_callback(on_frontend_event, nullptr);
    p.flags.consumerStartupEnabled = false;
    if (p.worker) {
        SetEvent(p.workerStop.get());
        WaitForSingleObject(p.worker.get(), INFINITE);  // the worker stops the NV12 path on its way out
        p.worker.reset();
    }
    p.targets.stop_textures("session-stop");
    p.workerStop.reset();
    if (p.renderCallbackRegistered) {
        obs_remove_main_rendered_callback(render_main_frame, nullptr);
        p.renderCallbackRegistered = false;
    }
    p.targets.release(true);
    LOG_MODULE(LOG_INFO, "Unloaded");
}

}  // namespace

extern "C" {

OBS_MODULE_USE_DEFAULT_LOCALE(kModuleName, "en-US")

void obs_module_set_pointer(obs_module_t* module) { plugin().module = module; }
obs_module_t* obs_current_module(void) { return plugin().module; }
uint32_t obs_module_ver(void) { return kModuleApiVersion; }

const char* obs_module_name(void) { return obs_module_text("Plugin.Name"); }
const char* obs_module_description(void) { return obs_module_text("Plugin.Description"); }

bool obs_module_load(void) {
    bool loaded = false;
    guarded("load", [&] { loaded = load(); });
    return loaded;
}

void obs_module_unload(void) { guarded("unload", unload); }

}  // extern "C"
