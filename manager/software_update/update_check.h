#pragma once
// The update check: the releases endpoint fetched by the same status,
// header and length rules as release content's open (so that one answer
// is never accepted by one and refused by the other), raced against the
// update client's 300 s time-out, then verified as a signed manifest.
// Every outcome goes to release content (`apply_release_refresh`).
#include "manager/release_content/http/http_response.h"
#include "manager/release_content/session/release_refresh.h"
#include "manager/release_content/task/stop.h"
#include "manager/software_update/update_state.h"

#include <functional>

namespace qz::update {

struct UpdateCheckContext {
    content::HttpClient& http;
    const manager::ReleaseSettings& settings;
    content::BlockingRunner run;
    // Release content's refresh, called with every outcome.
    std::function<void(const content::ReleaseOutcome&)> refresh;
    // The wall clock in whole seconds since 1970; none before 1970.
    std::function<std::optional<uint64_t>()> unixNow;
};

// `check_for_update`: the verified release, or UPDATE_NETWORK_FAILED (the
// service unreachable, or an answer refused by the status, header or length
// rules), UPDATE_MANIFEST_INVALID, UPDATE_NOT_PUBLISHED, UPDATE_UNAVAILABLE.
UpdateResult<UpdateRelease> check_for_update(const UpdateCheckContext& context);

// `recheck_release`: the service must still offer the stored release
// (`same_release`); the check's own failure, or UPDATE_RELEASE_CHANGED. The
// state is not changed.
std::optional<UpdateError> recheck_release(const UpdateCheckContext& context, const UpdateRelease& stored);

// `run_update_check`: under the operation lock, the check and the change
// of the stored release; the update status.
UpdateResult<OrderedJson> run_update_check(UpdateState& state, const UpdateCheckContext& context);

}  // namespace qz::update
