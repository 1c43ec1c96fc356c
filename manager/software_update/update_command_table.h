#pragma once
// The software-update rows of the router's command table:
// `software_update_status` and `software_update_cancel` (at once),
// `software_update_check`, `software_update_download` and
// `software_update_install` (tasks). Each answers UPDATE_UNAVAILABLE unless
// window "main" calls.
#include "manager/core/command_router.h"
#include "manager/release_content/session/content_command_table.h"
#include "manager/software_update/update_install.h"

#include <functional>
#include <optional>

namespace qz::update {

struct UpdateCommandContext {
    UpdateWork work;
    InstallPlatform& platform;
    // The folder "updates" in the manager's local data folder; none when it
    // cannot be determined.
    std::function<std::optional<std::wstring>()> updatesFolder;
    // The native handle of window "main"; none when there is none.
    std::function<std::optional<uintptr_t>()> mainWindow;
};

void add_software_update_commands(manager::CommandRouter& router, UpdateState& state, UpdateCommandContext context,
                                  content::SpawnTask spawn);

}  // namespace qz::update
