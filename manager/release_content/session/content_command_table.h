#pragma once
// The release-content rows of the router's command table. Each row reads
// its arguments (a missing or malformed one gets the shell's argument
// error) and runs its command: `release_content_open` and
// `release_content_load` as tasks (`spawn`), the other five at once.
#include "manager/core/command_router.h"
#include "manager/release_content/session/content_commands.h"

#include <functional>
#include <string>
#include <string_view>

namespace qz::content {

// Runs a task off the calling thread; false when it cannot.
using SpawnTask = std::function<bool(std::function<void()>)>;

void add_release_content_commands(manager::CommandRouter& router, ReleaseContentCommands& commands, SpawnTask spawn);

// The shell's error for an argument that is missing or of the wrong type.
std::string invalid_argument_text(std::string_view command, std::string_view key);

}  // namespace qz::content
