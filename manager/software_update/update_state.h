#pragma once
// UpdateState: the last verified release of an update check, the
// downloaded installer and the download's phase and progress, behind one
// lock (poisoned by an escaping exception); the operation lock that only
// ever is tried, held by the one check, download or install that runs; the
// cancel request of a download. One per manager, any thread.
#include "manager/release_content/task/guarded.h"
#include "manager/release_settings/release_settings.h"
#include "manager/update_manifest/update_error.h"
#include "manager/update_manifest/update_release.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace qz::update {

enum class UpdatePhase { Idle, Downloading, Ready };

struct UpdateMembers {
    std::optional<UpdateRelease> release;
    std::optional<std::wstring> installerPath;
    UpdatePhase phase = UpdatePhase::Idle;
    uint64_t downloaded = 0;
};

class UpdateState {
public:
    using Access = content::Guarded<UpdateMembers>::Access;
    std::optional<Access> lock() { return members_.lock(); }

    std::mutex operationLock;  // try_lock only
    std::atomic<bool> cancelRequested{false};

private:
    content::Guarded<UpdateMembers> members_;
};

using OrderedJson = nlohmann::ordered_json;

// The release as the update status shows it.
OrderedJson update_release_json(const UpdateRelease& release);

// `read_update_status`: `UpdateStatus` ("currentVersion",
// "currentRevision", "release", "available", "phase", "downloaded").
UpdateResult<OrderedJson> read_update_status(UpdateState& state, const manager::RunningRelease& running);

// `release_for_file`: the stored release when its fileId is this one and
// it is newer than the running version.
UpdateResult<UpdateRelease> release_for_file(UpdateState& state, const std::string& file_id,
                                             const manager::RunningRelease& running);

}  // namespace qz::update
