#include "obs-plugin/module/settings_file.h"

#include "channel/win32/utf8.h"
#include "obs-plugin/obs_api/obs_api.h"
#include "obs-plugin/obs_api/obs_log.h"

#include <util/platform.h>

#include <string>

namespace {

// The system's text for error `code`, on one line.
std::string system_error_text(DWORD code) {
    wchar_t text[512] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   512, nullptr);
    std::wstring w(text, n);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
    return w.empty() ? "error " + std::to_string(code) : qz::to_utf8(w);
}

}  // namespace

PluginSettings read_settings_file(obs_module* module, uint32_t instance_count) {
    char* path = obs_module_get_config_path(module, "settings.json");
    if (!path) return {};
    obs_data_t* data = obs_data_create_from_json_file_safe(path, "bak");
    bfree(path);
    if (!data) return {};
    StoredSettings stored;
    auto text = [&](const char* key) {
        const char* v = obs_data_get_string(data, key);
        return std::string(v ? v : "");
    };
    stored.transport = text("transport");
    // Set only when the file holds a value: a missing key keeps StoredSettings' initial mask,
    // where a plain read would give 0, a mask that selects no camera.
    if (obs_data_has_user_value(data, "target_mask")) stored.targetMask = obs_data_get_int(data, "target_mask");
    stored.instance = obs_data_get_int(data, "instance");
    stored.autoStart = obs_data_get_bool(data, "auto_start");
    stored.outputType = obs_data_get_int(data, "output_type");
    stored.sourceUuid = text("output_source_uuid");
    stored.sourceName = text("output_source_name");
    obs_data_release(data);
    return read_plugin_settings(stored, instance_count);
}

bool write_settings_file(obs_module* module, const PluginSettings& settings) {
    char* raw = obs_module_get_config_path(module, "settings.json");
    if (!raw) return false;
    const std::string path = raw;
    bfree(raw);
    const std::string folder = path.substr(0, path.find_last_of("\\/"));
    if (os_mkdirs(folder.c_str()) == MKDIR_ERROR) {
        const DWORD error = GetLastError();
        LOG_CONTROL(LOG_WARNING, "Could not create settings directory: %s (%s)", folder.c_str(),
                    system_error_text(error).c_str());
        return false;
    }
    obs_data_t* data = obs_data_create();
    obs_data_set_string(data, "transport", transport_text(settings.transport));
    obs_data_set_int(data, "target_mask", settings.targetMask);
    obs_data_set_bool(data, "auto_start", settings.autoStart);
    obs_data_set_int(data, "output_type", static_cast<long long>(settings.selection.type));
    obs_data_set_string(data, "output_source_uuid", settings.selection.sourceUuid.c_str());
    obs_data_set_string(data, "output_source_name", settings.selection.sourceName.c_str());
    const bool saved = obs_data_save_json_safe(data, path.c_str(), "tmp", "bak");
    obs_data_release(data);
    if (!saved) LOG_CONTROL(LOG_WARNING, "Could not save settings: %s", path.c_str());
    return saved;
}
