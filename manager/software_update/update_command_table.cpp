#include "manager/software_update/update_command_table.h"

#include "manager/software_update/update_download.h"

namespace qz::update {

namespace {

using manager::CommandCall;
using manager::CommandResult;
using manager::Respond;

CommandResult failure(UpdateError error) { return CommandResult::failure(std::string(update_error_text(error))); }

CommandResult answer(const UpdateResult<OrderedJson>& result) {
    if (!result) return failure(result.error());
    return CommandResult::success(result.value());
}

// The required text "fileId"; none after the argument error was answered.
std::optional<std::string> file_id_of(const CommandCall& call, const char* command, const Respond& respond) {
    const auto it = call.args.find("fileId");
    if (it != call.args.end() && it->is_string()) return it->get<std::string>();
    respond(CommandResult::failure(content::invalid_argument_text(command, "fileId")));
    return std::nullopt;
}

// Runs `job` in the pool; a job that cannot start, or throws, answers
// UPDATE_UNAVAILABLE.
void spawn_answer(const content::SpawnTask& spawn, Respond respond, std::function<CommandResult()> job) {
    const bool started = spawn([respond, job = std::move(job)] {
        CommandResult result;
        try {
            result = job();
        } catch (...) {
            result = failure(UpdateError::Unavailable);
        }
        respond(std::move(result));
    });
    if (!started) respond(failure(UpdateError::Unavailable));
}

}  // namespace

void add_software_update_commands(manager::CommandRouter& router, UpdateState& state, UpdateCommandContext context,
                                  content::SpawnTask spawn) {
    const auto shared = std::make_shared<UpdateCommandContext>(std::move(context));
    router.add("software_update_status", [&state, shared](const CommandCall& call, Respond respond) {
        if (call.window != "main") return respond(failure(UpdateError::Unavailable));
        respond(answer(read_update_status(state, shared->work.check.settings.running)));
    });
    router.add("software_update_cancel", [&state](const CommandCall& call, Respond respond) {
        if (call.window != "main") return respond(failure(UpdateError::Unavailable));
        state.cancelRequested.store(true);
        respond(CommandResult::success());
    });
    router.add("software_update_check", [&state, shared, spawn](const CommandCall& call, Respond respond) {
        if (call.window != "main") return respond(failure(UpdateError::Unavailable));
        spawn_answer(spawn, respond, [&state, shared] { return answer(run_update_check(state, shared->work.check)); });
    });
    router.add("software_update_download", [&state, shared, spawn](const CommandCall& call, Respond respond) {
        if (call.window != "main") return respond(failure(UpdateError::Unavailable));
        const auto file_id = file_id_of(call, "software_update_download", respond);
        if (!file_id) return;
        const auto folder = shared->updatesFolder();
        if (!folder) return respond(failure(UpdateError::CacheFailed));
        spawn_answer(spawn, respond, [&state, shared, id = *file_id, folder = *folder] {
            return answer(run_update_download(state, shared->work, id, folder));
        });
    });
    router.add("software_update_install", [&state, shared, spawn](const CommandCall& call, Respond respond) {
        if (call.window != "main") return respond(failure(UpdateError::Unavailable));
        const auto file_id = file_id_of(call, "software_update_install", respond);
        if (!file_id) return;
        const auto owner = shared->mainWindow();
        if (!owner) return respond(failure(UpdateError::Unavailable));
        spawn_answer(spawn, respond, [&state, shared, id = *file_id, owner = *owner] {
            const InstallResult done = run_update_install(state, shared->work, shared->platform, id, owner);
            return done ? CommandResult::success() : CommandResult::failure(done.error());
        });
    });
}

}  // namespace qz::update
