#pragma once
// Where the running manager takes its release settings from: the shipped
// values, or, in the Wine test build, those values overridden by the JSON
// file that the environment variable QZ_MANAGER_RELEASE_SETTINGS names (no
// variable, or no such file: the shipped values).
#include "manager/release_settings/release_settings.h"

#include <string>
#include <variant>

namespace qz::manager {

// The settings, or an English text saying why the override file was refused.
std::variant<ReleaseSettings, std::string> load_release_settings();

}  // namespace qz::manager
