/*
 * Registers the release-content commands with the router, turning named JSON arguments into typed
 * calls and their results into answers. A row reads its arguments through Arguments, which answers
 * the first bad one itself, so a row goes on only while ok() holds. Short commands then run inside
 * the router's call, while open and load are handed to `spawn` with copies of what they need. On
 * each path the code aims at one answer per call: the refusal, the command's result or
 * Unavailable.
 */
#include "manager/release_content/session/content_command_table.h"

#include <array>
#include <type_traits>

namespace qz::content {

namespace {

using manager::CommandCall;
using manager::CommandResult;
using manager::Respond;

// The arguments of one call, read by name; the first refused one is
// answered with the shell's argument error.
class Arguments {
public:
    // Keeps references to the call and the responder, so it must not outlive the handler that made
    // it.
    Arguments(const CommandCall& call, const char* command, Respond& respond)
        : call_(call), command_(command), respond_(respond) {}

    // A required text.
    std::string text(const char* key) {
        const auto it = call_.args.find(key);
        if (it != call_.args.end() && it->is_string()) return it->get<std::string>();
        // The empty text returned after a refusal is only a filler; callers must look at ok()
        // before using it.
        refuse(key);
        return {};
    }
    // An optional text: absent or null is none.
    std::optional<std::string> optional_text(const char* key) {
        const auto it = call_.args.find(key);
        if (it == call_.args.end() || it->is_null()) return std::nullopt;
        if (it->is_string()) return it->get<std::string>();
        refuse(key);
        return std::nullopt;
    }
    // Every argument read so far was taken (else the call was answered).
    bool ok() const { return ok_; }

private:
    void refuse(const char* key) {
        // Later refusals stay silent, as the call already has its answer.
        if (!ok_) return;
        ok_ = false;
        respond_(CommandResult::failure(invalid_argument_text(command_, key)));
    }

    const CommandCall& call_;
    const char* command_;
    Respond& respond_;
    bool ok_ = true;
};

CommandResult code_result(ContentError code) { return CommandResult::failure(std::string(content_error_text(code))); }

template <class T>
CommandResult answer(const ContentResult<T>& result) {
    if (!result) return code_result(result.error());
    // Chosen at compile time, so a command that yields Ok answers with no value and Ok is never
    // passed to success() as one.
    if constexpr (std::is_same_v<T, Ok>)
        return CommandResult::success();
    else
        return CommandResult::success(result.value());
}

// A row of two text arguments, answered at once by `run` (window label
// and the two texts).
using ShortRun = std::function<CommandResult(const std::string&, const std::string&, const std::string&)>;

// The handler stores the three name pointers, not their texts, so they must live as long as the
// router's row; string literals do.
void add_answered_at_once(manager::CommandRouter& router, const char* name, const char* first, const char* second,
                          ShortRun run) {
    router.add(name, [name, first, second, run](const CommandCall& call, Respond respond) {
        Arguments a(call, name, respond);
        // Read in this order, so when both are bad the error names `first`.
        const std::string x = a.text(first), y = a.text(second);
        if (a.ok()) respond(run(call.window, x, y));
    });
}

}  // namespace

// For "release_content_load" and "requestId" the text is: invalid args `requestId` for command
// `release_content_load`.
std::string invalid_argument_text(std::string_view command, std::string_view key) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`";
}

// The rows hold `commands` by reference, so it must outlive the router's rows and any spawned
// task.
void add_release_content_commands(manager::CommandRouter& router, ReleaseContentCommands& commands, SpawnTask spawn) {
    router.add("release_content_open", [&commands, spawn](const CommandCall& call, Respond respond) {
        Arguments a(call, "release_content_open", respond);
        // Braces evaluate their members from left to right, which fixes which bad argument is
        // reported first.
        OpenArgs args{a.text("fileId"), a.text("language"), a.optional_text("requestId")};
        if (!a.ok()) return;
        // The task gets its own copies of the window label, arguments and responder, since `call`
        // is only borrowed. The handler's own responder remains for the answer when spawn returns
        // false.
        if (!spawn([&commands, window = call.window, args, respond] { respond(answer(commands.open(window, args))); }))
            respond(code_result(ContentError::Unavailable));
    });
    router.add("release_content_load", [&commands, spawn](const CommandCall& call, Respond respond) {
        Arguments a(call, "release_content_load", respond);
        LoadArgs args{a.text("sessionId"), a.text("resourceId"), a.text("requestId")};
        if (!a.ok()) return;
        if (!spawn([&commands, window = call.window, args, respond] { respond(answer(commands.load(window, args))); }))
            respond(code_result(ContentError::Unavailable));
    });
    // The two names must match the order of the lambda's last two parameters. All are strings, so
    // a swap would still compile.
    add_answered_at_once(router, "release_content_status", "sessionId", "requestId",
                         [&commands](const std::string& w, const std::string& s, const std::string& r) {
                             return answer(commands.status(w, s, r));
                         });
    add_answered_at_once(router, "release_content_cancel", "sessionId", "requestId",
                         [&commands](const std::string& w, const std::string& s, const std::string& r) {
                             return answer(commands.cancel(w, s, r));
                         });
    add_answered_at_once(router, "release_content_release", "sessionId", "token",
                         [&commands](const std::string& w, const std::string& s, const std::string& t) {
                             return answer(commands.release(w, s, t));
                         });
    router.add("release_content_close", [&commands](const CommandCall& call, Respond respond) {
        Arguments a(call, "release_content_close", respond);
        // Both may be absent; a value that is neither text nor null is still refused.
        const auto session_id = a.optional_text("sessionId"), request_id = a.optional_text("requestId");
        if (a.ok()) respond(answer(commands.close(call.window, session_id, request_id)));
    });
    add_answered_at_once(router, "release_content_open_link", "sessionId", "href",
                         [&commands](const std::string& w, const std::string& s, const std::string& h) {
                             return answer(commands.open_link(w, s, h));
                         });
}

}  // namespace qz::content
