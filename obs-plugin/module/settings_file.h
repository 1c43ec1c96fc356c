#pragma once
// "settings.json" in the module's OBS configuration folder, read through
// OBS's safe JSON reader (falling back to "settings.json.bak") and written
// through its safe writer (by way of "settings.json.tmp", the file it
// replaces kept as "settings.json.bak").
#include "obs-plugin/core/plugin_settings.h"

struct obs_module;

// The defaults when the file is missing, unreadable or corrupt.
PluginSettings read_settings_file(obs_module* module, uint32_t instance_count);

// The six keys of `settings`, into a folder made first with every missing
// parent; false, with a warning logged, when the folder or the file cannot
// be written.
bool write_settings_file(obs_module* module, const PluginSettings& settings);
