/*
 * Ends opens, sessions and loads, and keeps the list of used request ids. Functions taking the
 * members expect the caller to hold the state lock; those taking the state lock it themselves.
 * Closing cancels the tokens, then moves the session into a Dropped that the caller declares
 * before its lock, so that its contents end after unlocking.
 */
#include "manager/release_content/session/release_content_state.h"

#include <algorithm>

namespace qz::content {

std::string_view load_status_text(LoadStatus status) {
    switch (status) {
        case LoadStatus::Loading: return "loading";
        case LoadStatus::Ready: return "ready";
        case LoadStatus::Cancelled: return "cancelled";
        case LoadStatus::Error: return "error";
    }
    // Reached only for a value outside the enumerators.
    return "error";
}

void cancel_pending_open(ReleaseContentMembers& m) {
    if (!m.pendingOpen) return;
    m.pendingOpen->cancel->cancel();
    m.pendingOpen.reset();
}

void close_session(ReleaseContentMembers& m, Dropped& dropped) {
    if (!m.session) return;
    m.session->cancel->cancel();
    // Loads carry their own tokens, so cancelling the session's token alone would not mark them;
    // this must happen before the session is moved away.
    for (auto& [id, load] : m.session->loads) load.cancel->cancel();
    dropped.sessions.push_back(std::move(*m.session));
    m.session.reset();
}

void remember_request_id(ReleaseContentMembers& m, const std::string& id) {
    if (request_id_used(m, id)) return;
    // At 128 ids the next new one pushes out the oldest, which then counts as unused again. A
    // repeated id returns above and keeps its place in the order.
    if (m.usedRequestIds.size() >= kMaxUsedRequestIds) m.usedRequestIds.pop_front();
    m.usedRequestIds.push_back(id);
}

bool request_id_used(const ReleaseContentMembers& m, std::string_view id) {
    return std::find(m.usedRequestIds.begin(), m.usedRequestIds.end(), id) != m.usedRequestIds.end();
}

ReleaseContentSession* current_session(ReleaseContentMembers& m, std::string_view session_id) {
    return m.session && m.session->sessionId == session_id ? &*m.session : nullptr;
}

void cancel_load(ContentLoad& load) {
    load.cancel->cancel();
    load.status = LoadStatus::Cancelled;
    load.errorCode = ContentError::Cancelled;
}

void drop_tokens_of(ReleaseContentSession& session, std::string_view request_id, Dropped& dropped) {
    for (auto it = session.tokens.begin(); it != session.tokens.end();) {
        if (it->second.requestId == request_id) {
            dropped.tokens.push_back(std::move(it->second));
            // erase returns the following element, so the iterator advances just in the other
            // branch.
            it = session.tokens.erase(it);
        } else {
            ++it;
        }
    }
}

void notify_release_content_hidden(ReleaseContentState& state) {
    Dropped dropped;
    auto m = state.lock();
    if (!m) return;
    cancel_pending_open(**m);
    close_session(**m, dropped);
}

ContentResult<Ok> close_release_content(ReleaseContentState& state, const std::optional<std::string>& session_id,
                                        const std::optional<std::string>& request_id) {
    Dropped dropped;
    auto m = state.lock();
    if (!m) return ContentError::Unavailable;
    ReleaseContentMembers& s = **m;
    if (!session_id && !request_id) {
        cancel_pending_open(s);
        close_session(s, dropped);
        return Ok{};
    }
    if (request_id) {
        // Remembered even if no open has used it yet, so an open arriving after its own close is
        // refused as Cancelled.
        remember_request_id(s, *request_id);
        if (s.pendingOpen && s.pendingOpen->requestId == *request_id) cancel_pending_open(s);
    }
    if (!s.session) return Ok{};
    const bool same_session = session_id && s.session->sessionId == *session_id;
    const bool same_open = request_id && s.session->requestId == *request_id;
    // The session named, or the one that the named open made (whatever
    // session id came with it).
    if (same_session || same_open) close_session(s, dropped);
    return Ok{};
}

}  // namespace qz::content
