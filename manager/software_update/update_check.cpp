#include "manager/software_update/update_check.h"

#include "manager/release_content/fetch/release_fetch.h"
#include "manager/release_content/task/race.h"
#include "manager/update_manifest/signed_manifest.h"

namespace qz::update {

namespace {

UpdateError update_error_of(content::ContentError code) {
    // A body over the limit is refused by the manifest's size rule; every
    // other refusal of the answer counts as "answered badly".
    return code == content::ContentError::Limit ? UpdateError::ManifestInvalid : UpdateError::NetworkFailed;
}

UpdateResult<UpdateRelease> fetch_and_verify(const UpdateCheckContext& c) {
    const auto span = c.settings.timeouts.updateRequest;
    const content::Stop stop({}, content::Clock::now() + span);
    const content::HttpTimeouts timeouts{span, span, span};
    content::HttpClient& http = c.http;
    const manager::ReleaseHosts& hosts = c.settings.hosts;
    const auto answer = content::race<std::string>(c.run, stop, [&http, &hosts, timeouts, stop] {
        return content::fetch_releases_answer(http, hosts, timeouts, stop);
    });
    if (!answer) return update_error_of(answer.error());
    const auto now = c.unixNow();
    if (!now) return UpdateError::Unavailable;
    return verify_signed_manifest(*answer, *now, {c.settings.trust, c.settings.hosts});
}

}  // namespace

UpdateResult<UpdateRelease> check_for_update(const UpdateCheckContext& context) {
    auto outcome = fetch_and_verify(context);
    if (outcome)
        context.refresh(*outcome);
    else
        context.refresh(outcome.error());
    return outcome;
}

std::optional<UpdateError> recheck_release(const UpdateCheckContext& context, const UpdateRelease& stored) {
    const auto fresh = check_for_update(context);
    if (!fresh) return fresh.error();
    if (!same_release(*fresh, stored)) return UpdateError::ReleaseChanged;
    return std::nullopt;
}

UpdateResult<OrderedJson> run_update_check(UpdateState& state, const UpdateCheckContext& context) {
    std::unique_lock operation(state.operationLock, std::try_to_lock);
    if (!operation.owns_lock()) return UpdateError::InProgress;
    auto fresh = check_for_update(context);
    if (!fresh) return fresh.error();
    {
        auto m = state.lock();
        if (!m) return UpdateError::Unavailable;
        UpdateMembers& s = **m;
        const bool keep_download = [&] {
            if (!s.release) return false;
            return s.release->version == fresh->version && s.release->buildRevision == fresh->buildRevision;
        }();
        if (s.release && release_is_newer(*s.release, fresh->version, fresh->buildRevision.has_value(),
                                          fresh->buildRevision.value_or(0)))
            return UpdateError::ReleaseChanged;
        if (keep_download) {
            if (!same_release(*s.release, *fresh)) return UpdateError::ReleaseChanged;
            s.release = std::move(*fresh);
        } else {
            s.release = std::move(*fresh);
            s.installerPath.reset();
            s.phase = UpdatePhase::Idle;
            s.downloaded = 0;
        }
    }
    return read_update_status(state, context.settings.running);
}

}  // namespace qz::update
