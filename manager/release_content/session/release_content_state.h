#pragma once
// ReleaseContentState: everything release content keeps between commands,
// one per manager, shared by the commands, the release-media scheme and
// the main window's visibility subclass. One lock (poisoned by an escaping
// exception) guards the members; it is held only for bookkeeping, never
// across a network request, a file operation or a wait. What a change
// drops (a session with its tokens' blob handles) is handed out in a
// Dropped and ends after the lock is released.
#include "manager/release_content/blob_cache/blob_cache.h"
#include "manager/release_content/media_resource.h"
#include "manager/release_content/release_binding.h"
#include "manager/release_content/task/cancel_token.h"
#include "manager/release_content/task/guarded.h"
#include "manager/release_content/task/semaphore.h"
#include "manager/update_manifest/update_release.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qz::content {

enum class LoadStatus { Loading, Ready, Cancelled, Error };

// "loading", "ready", "cancelled", "error".
std::string_view load_status_text(LoadStatus status);

struct ContentLoad {
    std::string requestId;
    std::string resourceId;
    std::string mimeType;
    std::string sha256;
    uint64_t sizeBytes = 0;
    LoadStatus status = LoadStatus::Loading;
    uint64_t downloaded = 0;
    uint64_t total = 0;
    std::optional<ContentError> errorCode;
    CancelTokenPtr cancel;
};

struct MediaToken {
    std::string token;
    std::string requestId;  // the load that produced it
    ReleaseMediaKind kind = ReleaseMediaKind::Image;
    std::shared_ptr<BlobHandle> blob;
};

struct ReleaseContentSession {
    std::string sessionId;
    std::string requestId;  // the open's
    CancelTokenPtr cancel;
    std::set<std::string, std::less<>> links;                     // every "href" of the document
    std::map<std::string, MediaResource, std::less<>> resources;  // by resource id
    std::map<std::string, ContentLoad, std::less<>> loads;        // by request id
    std::set<std::string, std::less<>> preCancelled;
    std::map<std::string, MediaToken, std::less<>> tokens;  // by token
};

struct PendingOpen {
    std::string requestId;
    CancelTokenPtr cancel;
};

// What sessions of the last verified document may load.
struct VerifiedContent {
    ReleaseBinding binding;
    std::string contentId;
    uint64_t revision = 0;
    std::vector<BlobRef> blobs;
};

struct ReleaseContentMembers {
    std::optional<update::UpdateRelease> storedRelease;
    std::optional<VerifiedContent> verified;
    std::deque<std::string> usedRequestIds;  // oldest first, at most 128, no duplicates
    std::optional<PendingOpen> pendingOpen;
    std::optional<ReleaseContentSession> session;
    bool subclassInstalled = false;
    std::shared_ptr<BlobCache> blobCache;  // none until the first load opens it
};

// Ends after the state lock: sessions and tokens that a change dropped.
struct Dropped {
    std::vector<ReleaseContentSession> sessions;
    std::vector<MediaToken> tokens;
};

class ReleaseContentState {
public:
    using Access = Guarded<ReleaseContentMembers>::Access;

    // The members under the state lock; none when it is poisoned.
    std::optional<Access> lock() { return members_.lock(); }

    Semaphore downloadPermits{2};
    Semaphore servingPermits{2};
    // Serialises the first opening of the blob cache (outside the state
    // lock: opening verifies the blobs it finds).
    std::mutex cacheOpening;

private:
    Guarded<ReleaseContentMembers> members_;
};

inline constexpr size_t kMaxUsedRequestIds = 128;
inline constexpr size_t kMaxLoadsPerSession = 64;
inline constexpr size_t kMaxTokensPerSession = 16;

// Under the lock -------------------------------------------------------------

// Cancels the pending open's token and forgets it.
void cancel_pending_open(ReleaseContentMembers& m);
// Cancels the session's token and every load's, and drops the session.
void close_session(ReleaseContentMembers& m, Dropped& dropped);
// Adds a request id to the used ones (the oldest goes when 128 are kept).
void remember_request_id(ReleaseContentMembers& m, const std::string& id);
bool request_id_used(const ReleaseContentMembers& m, std::string_view id);
// The current session when its id is `session_id`.
ReleaseContentSession* current_session(ReleaseContentMembers& m, std::string_view session_id);
// The load gets its token cancelled, status "cancelled" and CONTENT_CANCELLED.
void cancel_load(ContentLoad& load);
// Drops every media token that the load `request_id` produced.
void drop_tokens_of(ReleaseContentSession& session, std::string_view request_id, Dropped& dropped);

// Taking the lock --------------------------------------------------------------

// Cancels the pending open and closes the session (the main window was
// hidden, minimised, closed or destroyed).
void notify_release_content_hidden(ReleaseContentState& state);

// `close_release_content`: nothing given closes everything; a request id is
// remembered and cancels the pending open it names; then the session goes
// when it is the one named. CONTENT_UNAVAILABLE for a poisoned lock.
ContentResult<Ok> close_release_content(ReleaseContentState& state, const std::optional<std::string>& session_id,
                                        const std::optional<std::string>& request_id);

}  // namespace qz::content
