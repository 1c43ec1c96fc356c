#include "manager/software_update/update_command_table.h"

namespace qz::update {

namespace {

using manager::CommandCall;
using manager::CommandResult;
using manager::Respond;

CommandResult answer(const UpdateResult<OrderedJson>& result) {
    if (!result) return CommandResult::failure(std::string(update_error_text(result.error())));
    return CommandResult::success(result.value());
}

}  // namespace

void add_software_update_commands(manager::CommandRouter& router, UpdateState& state, UpdateCheckContext context,
                                  content::SpawnTask spawn) {
    router.add("software_update_status",
               [&state, running = context.settings.running](const CommandCall& call, Respond respond) {
                   if (call.window != "main") return respond(answer(UpdateError::Unavailable));
                   respond(answer(read_update_status(state, running)));
               });
    router.add("software_update_check", [&state, context, spawn](const CommandCall& call, Respond respond) {
        if (call.window != "main") return respond(answer(UpdateError::Unavailable));
        if (!spawn([&state, context, respond] { respond(answer(run_update_check(state, context))); }))
            respond(answer(UpdateError::Unavailable));
    });
}

}  // namespace qz::update
