/*
 * Copies the raw JSON values into a StoredSettings and leaves their interpretation to
 * read_plugin_settings, which also gets the number of cameras.
 */
#include "obs-plugin/module/settings_file.h"

#include "obs-plugin/obs_api/obs_api.h"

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
