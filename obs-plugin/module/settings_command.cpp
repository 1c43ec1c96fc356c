#include "obs-plugin/module/settings_command.h"

#include "obs-plugin/module/guarded_call.h"
#include "obs-plugin/module/plugin_state.h"
#include "obs-plugin/module/settings_file.h"
#include "obs-plugin/ui/output_choices.h"
#include "obs-plugin/ui/settings_dialog.h"

namespace {

void show() {
    PluginState& p = plugin();
    if (HWND shown = OutputSettingsDialog::shown()) {
        SetForegroundWindow(shown);
        return;
    }
    SettingsDialogModel model(p.settings, p.flags.active, read_output_choices(plugin_text), plugin_text);
    OutputSettingsDialog dialog(model, {[&] { return p.session.poll_state(); }, set_output_active}, plugin_text);
    if (!dialog.run(static_cast<HWND>(obs_frontend_get_main_window_handle()))) return;
    // Read again now: the output may have started or stopped meanwhile.
    const bool active = p.flags.active;
    const Transport before = p.settings.transport;
    p.settings = model.accepted(p.settings, active);
    p.flags.transport = p.settings.transport;
    p.flags.targetMask = p.settings.targetMask;
    write_settings_file(p.module, p.settings);
    if (!active && before != p.settings.transport)
        LOG_CONTROL(LOG_INFO, "Transport changed: %s -> %s active=%d", transport_text(before),
                    transport_text(p.settings.transport), 0);
}

}  // namespace

void show_output_settings(void*) noexcept { guarded("settings", show); }
