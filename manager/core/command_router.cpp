/*
 * Maps command names to handlers and passes each call on with its responder. A handler may keep
 * the responder and answer later, but it gets the call by reference and must copy what it needs
 * until then.
 */
#include "manager/core/command_router.h"

namespace qz::manager {

// Adding a name a second time replaces its handler.
void CommandRouter::add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }

void CommandRouter::dispatch(const std::string& name, const CommandCall& call, Respond respond) const {
    const auto it = handlers_.find(name);
    if (it == handlers_.end()) {
        respond(CommandResult::failure(unknown_command_text(name)));
        return;
    }
    it->second(call, std::move(respond));
}

std::string unknown_command_text(const std::string& name) { return "Unknown command: " + name; }

void add_shell_commands(CommandRouter& router, ShellCommands& commands) {
    // The three lambdas hold `commands` by reference, so it must outlive the router's use of them.
    router.add("control", [&commands](const CommandCall& c, Respond r) { commands.control(c, std::move(r)); });
    router.add("set_ui_language",
               [&commands](const CommandCall& c, Respond r) { commands.set_ui_language(c, std::move(r)); });
    router.add("finish_exit", [&commands](const CommandCall& c, Respond r) { commands.finish_exit(c, std::move(r)); });
}

}  // namespace qz::manager
