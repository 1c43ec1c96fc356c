#pragma once
// How a freshly fetched answer of the releases endpoint changes the stored
// release and the verified content: `replace_current_release` for a
// verified release, `apply_release_refresh` for every answer of the update
// check and every refused answer of an open.
#include "manager/release_content/session/content_environment.h"
#include "manager/release_content/session/release_content_state.h"
#include "manager/update_manifest/update_error.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qz::content {

struct ReleaseReplacement {
    std::vector<BlobRef> obsolete;        // blobs no session may load any more
    std::optional<std::string> announce;  // the fileId of "release-content-changed"
};

// Under the lock: the new release replaces the stored one; when the stored
// content changes, the session closes, the pending open is cancelled
// (unless it is `request_id`'s) and the verified content is dropped.
// Catalogs are read with the API host of `hosts`.
ReleaseReplacement replace_current_release(ReleaseContentMembers& m, const update::UpdateRelease& release,
                                           const std::optional<std::string>& request_id,
                                           const manager::ReleaseHosts& hosts, Dropped& dropped);

using ReleaseOutcome = std::variant<update::UpdateRelease, update::UpdateError>;

// A verified release replaces the stored one; "not published" drops it and
// the verified content and closes everything; another failure changes
// nothing. The change is announced to window "main" after the lock, and the
// obsolete blobs are removed by a job of the pool for blocking work.
void apply_release_refresh(ReleaseContentState& state, ContentEnvironment& env, const ReleaseOutcome& outcome);

// Removes the listed blobs that nothing holds, when the cache is open.
void remove_obsolete_blobs(const std::shared_ptr<BlobCache>& cache, const std::vector<BlobRef>& obsolete);

// JSON values compared by type, then value: 1 and 1.0 differ.
bool same_json(const Json& a, const Json& b);

}  // namespace qz::content
