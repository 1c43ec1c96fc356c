#pragma once
// The router of the front end's commands: names compared exactly, each
// handed its call (the calling window's label and the argument object) and
// a responder that answers once, at once or later.
#include "controlhost/json/json_document.h"

#include <functional>
#include <map>
#include <string>

namespace qz::manager {

using Json = control::Json;

struct CommandCall {
    std::string window;  // the calling window's label
    Json args = Json::object();
};

// A command's answer value keeps the order of its members (some results
// have a fixed one); a plain Json converts to it.
using ReplyJson = nlohmann::ordered_json;

// A command's answer: a JSON value, or an error text.
struct CommandResult {
    bool ok = true;
    ReplyJson value;
    std::string error;

    static CommandResult success(ReplyJson v = nullptr) { return {true, std::move(v), {}}; }
    static CommandResult failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

using Respond = std::function<void(CommandResult)>;
using CommandHandler = std::function<void(const CommandCall&, Respond)>;

class CommandRouter {
public:
    void add(std::string name, CommandHandler handler);
    // The handler of `name`, or the shell's unknown-command error.
    void dispatch(const std::string& name, const CommandCall& call, Respond respond) const;

private:
    std::map<std::string, CommandHandler, std::less<>> handlers_;
};

std::string unknown_command_text(const std::string& name);

// The shell's own commands, as the router reaches them.
class ShellCommands {
public:
    virtual ~ShellCommands() = default;
    virtual void control(const CommandCall& call, Respond respond) = 0;
    virtual void set_ui_language(const CommandCall& call, Respond respond) = 0;
    virtual void finish_exit(const CommandCall& call, Respond respond) = 0;
};

// Adds "control", "set_ui_language" and "finish_exit".
void add_shell_commands(CommandRouter& router, ShellCommands& commands);

}  // namespace qz::manager
