#pragma once
// The seven release-content commands over ReleaseContentState: the window
// rules, the five short commands (answered at once, under the state lock)
// and the two long ones, `release_content_open` and `release_content_load`,
// which block the task that runs them while their network and cache work
// runs in the pool for blocking work, raced against their cancel tokens
// and deadlines. Failures are CONTENT_* codes.
#include "manager/release_content/session/content_environment.h"
#include "manager/release_content/session/release_content_state.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace qz::content {

// Results whose member order is fixed.
using OrderedJson = nlohmann::ordered_json;

struct OpenArgs {
    std::string fileId;
    std::string language;
    std::optional<std::string> requestId;
};

struct LoadArgs {
    std::string sessionId;
    std::string resourceId;
    std::string requestId;
};

class ReleaseContentCommands {
public:
    ReleaseContentCommands(ReleaseContentState& state, ContentEnvironment& env) : state_(state), env_(env) {}

    // `ContentSession`. Blocks (a task of its own).
    ContentResult<OrderedJson> open(const std::string& window, const OpenArgs& args);
    // `ContentResource`. Blocks (a task of its own).
    ContentResult<OrderedJson> load(const std::string& window, const LoadArgs& args);

    // `ContentRequestStatus`.
    ContentResult<OrderedJson> status(const std::string& window, const std::string& session_id,
                                      const std::string& request_id);
    ContentResult<Ok> cancel(const std::string& window, const std::string& session_id, const std::string& request_id);
    ContentResult<Ok> release(const std::string& window, const std::string& session_id, const std::string& token);
    ContentResult<Ok> close(const std::string& window, const std::optional<std::string>& session_id,
                            const std::optional<std::string>& request_id);
    ContentResult<Ok> open_link(const std::string& window, const std::string& session_id, const std::string& href);

    ReleaseContentState& state() { return state_; }
    ContentEnvironment& environment() { return env_; }

private:
    // Label "main", visible, not minimised, subclass in place; a "main"
    // that fails the rest first closes everything.
    ContentResult<Ok> full_window_check(const std::string& window);

    ReleaseContentState& state_;
    ContentEnvironment& env_;
};

// Label "main" only.
bool label_check(const std::string& window);

}  // namespace qz::content
