/*
 * Carries out the short release-content commands and the window check that open_link and load
 * share. A command first checks the window label, then takes the state lock and looks up the
 * session by its id before touching its loads, tokens or links. Session pointers are used only
 * while that lock is held. Things taken out of a session go into a Dropped declared before the
 * lock, so they are destroyed after it is released.
 */
#include "manager/release_content/session/content_commands.h"

#include "manager/release_content/session/request_id.h"

namespace qz::content {

bool label_check(const std::string& window) { return window == "main"; }

ContentResult<Ok> ReleaseContentCommands::full_window_check(const std::string& window) {
    // Another window is turned away before the hidden notice below, so it cannot trigger that
    // notice for "main".
    if (!label_check(window)) return ContentError::Unavailable;
    const MainWindowView view = env_.main_window();
    bool installed = false;
    // The lock lasts only for this statement and is no longer held when the notice gets the state.
    // If the lock yields nothing, `installed` stays false and the check fails.
    if (auto m = state_.lock()) installed = (*m)->subclassInstalled;
    if (view.exists && view.visible && !view.minimised && installed) return Ok{};
    notify_release_content_hidden(state_);
    return ContentError::Unavailable;
}

ContentResult<OrderedJson> ReleaseContentCommands::status(const std::string& window, const std::string& session_id,
                                                          const std::string& request_id) {
    if (!label_check(window)) return ContentError::Unavailable;
    auto m = state_.lock();
    if (!m) return ContentError::Unavailable;
    ReleaseContentSession* session = current_session(**m, session_id);
    if (!session) return ContentError::Cancelled;
    const auto it = session->loads.find(request_id);
    // An id known only from an early cancel is not in `loads`, so it also gives Invalid.
    if (it == session->loads.end()) return ContentError::Invalid;
    const ContentLoad& load = it->second;
    OrderedJson j = OrderedJson::object();
    j["requestId"] = load.requestId;
    j["status"] = std::string(load_status_text(load.status));
    j["downloaded"] = load.downloaded;
    j["total"] = load.total;
    if (load.errorCode) j["errorCode"] = std::string(content_error_text(*load.errorCode));
    return j;
}

ContentResult<Ok> ReleaseContentCommands::cancel(const std::string& window, const std::string& session_id,
                                                 const std::string& request_id) {
    if (!label_check(window)) return ContentError::Unavailable;
    Dropped dropped;
    auto m = state_.lock();
    if (!m) return ContentError::Unavailable;
    ReleaseContentSession* session = current_session(**m, session_id);
    // A malformed id or a vanished session counts as success: nothing is left to cancel.
    if (!is_canonical_uuid_v4(request_id) || !session) return Ok{};
    // A cancel may overtake its load. The id is then remembered, and load() refuses it with
    // Cancelled. Remembered ids share the session's limit with loads; once that is full the id is
    // not stored, and load() answers Limit instead.
    if (const auto it = session->loads.find(request_id); it != session->loads.end())
        cancel_load(it->second);
    else if (session->loads.size() + session->preCancelled.size() < kMaxLoadsPerSession)
        session->preCancelled.insert(request_id);
    drop_tokens_of(*session, request_id, dropped);
    return Ok{};
}

ContentResult<Ok> ReleaseContentCommands::release(const std::string& window, const std::string& session_id,
                                                  const std::string& token) {
    if (!label_check(window)) return ContentError::Unavailable;
    Dropped dropped;
    auto m = state_.lock();
    if (!m) return ContentError::Unavailable;
    ReleaseContentSession* session = current_session(**m, session_id);
    if (!session) return Ok{};
    const auto it = session->tokens.find(token);
    // Releasing a token twice is therefore no error.
    if (it == session->tokens.end()) return Ok{};
    // Copied first, because the next line moves the token away.
    const std::string producer = it->second.requestId;
    dropped.tokens.push_back(std::move(it->second));
    session->tokens.erase(it);
    if (const auto load = session->loads.find(producer); load != session->loads.end()) cancel_load(load->second);
    return Ok{};
}

ContentResult<Ok> ReleaseContentCommands::close(const std::string& window, const std::optional<std::string>& session_id,
                                                const std::optional<std::string>& request_id) {
    if (!label_check(window)) return ContentError::Unavailable;
    // Unlike cancel, a malformed id is an error here; an absent one is passed on as absent.
    if ((session_id && !is_canonical_uuid_v4(*session_id)) || (request_id && !is_canonical_uuid_v4(*request_id)))
        return ContentError::Invalid;
    return close_release_content(state_, session_id, request_id);
}

ContentResult<Ok> ReleaseContentCommands::open_link(const std::string& window, const std::string& session_id,
                                                    const std::string& href) {
    if (auto checked = full_window_check(window); !checked) return checked.error();
    {
        auto m = state_.lock();
        if (!m) return ContentError::Unavailable;
        ReleaseContentSession* session = current_session(**m, session_id);
        if (!session) return ContentError::Cancelled;
        // Only a link text recorded in the session may be opened, compared exactly.
        if (!session->links.count(href)) return ContentError::Invalid;
    }
    // The shell's open operation runs outside the lock.
    if (env_.open_link(href) != LinkOpening::Opened) return ContentError::Unavailable;
    return Ok{};
}

}  // namespace qz::content
