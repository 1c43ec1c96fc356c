#pragma once
// What the settings dialog lists, read when it opens: OBS's sources with
// video and the front end's scenes (in name order as the user's locale
// compares names), the cameras below the instance count (available when
// enabled), the three transports. User-interface thread.
#include "obs-plugin/core/settings_dialog_model.h"

SettingsDialogModel::Choices read_output_choices(const TextLookup& text);
