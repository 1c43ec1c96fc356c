#pragma once
// "settings.json" in the module's OBS configuration folder, read through
// OBS's safe JSON reader (falling back to "settings.json.bak").
#include "obs-plugin/core/plugin_settings.h"

struct obs_module;

// The defaults when the file is missing, unreadable or corrupt.
PluginSettings read_settings_file(obs_module* module, uint32_t instance_count);
