#pragma once
// The software-update rows of the router's command table that stand so
// far: `software_update_status` (at once) and `software_update_check` (a
// task). Both answer UPDATE_UNAVAILABLE unless window "main" calls.
#include "manager/core/command_router.h"
#include "manager/release_content/session/content_command_table.h"
#include "manager/software_update/update_check.h"

namespace qz::update {

void add_software_update_commands(manager::CommandRouter& router, UpdateState& state, UpdateCheckContext context,
                                  content::SpawnTask spawn);

}  // namespace qz::update
