#pragma once
// `fetch_release_manifest`: the releases-endpoint step of an open. The
// answer is fetched in the pool for blocking work under its own deadline,
// verified as a signed manifest (a refusal goes to apply_release_refresh)
// and bound to its release file; its catalog, when it parses, comes along.
#include "manager/release_content/content_catalog.h"
#include "manager/release_content/session/content_environment.h"
#include "manager/release_content/session/release_content_state.h"
#include "manager/release_content/task/stop.h"

#include <optional>

namespace qz::content {

struct FetchedRelease {
    update::UpdateRelease release;
    ReleaseBinding binding;
    std::optional<ContentCatalog> catalog;
};

ContentResult<FetchedRelease> fetch_release_manifest(ReleaseContentState& state, ContentEnvironment& env,
                                                     const Stop& stop);

// The environment's pool as a runner.
BlockingRunner blocking_runner(ContentEnvironment& env);

}  // namespace qz::content
