/*
 * Fetches the releases answer, verifies it and returns the release with its binding and, if
 * usable, its catalog. A verified release is not stored here; the caller does that under the lock
 * after checking that its open is still pending. A refused manifest is passed on to
 * apply_release_refresh at once.
 */
#include "manager/release_content/session/release_manifest_fetch.h"

#include "manager/release_content/fetch/release_fetch.h"
#include "manager/release_content/session/release_refresh.h"
#include "manager/release_content/task/race.h"
#include "manager/update_manifest/signed_manifest.h"

namespace qz::content {

BlockingRunner blocking_runner(ContentEnvironment& env) {
    // The runner holds a reference, so it must not outlive the environment.
    return [&env](std::function<void()> job) { return env.run_blocking(std::move(job)); };
}

ContentResult<FetchedRelease> fetch_release_manifest(ReleaseContentState& state, ContentEnvironment& env,
                                                     const Stop& stop) {
    const manager::ReleaseSettings& settings = env.settings();
    const Stop fetch_stop = stop.within(settings.timeouts.releasesFetch);
    HttpClient& http = env.http();
    const auto answer = race<std::string>(blocking_runner(env), fetch_stop, [&http, &settings, fetch_stop] {
        return fetch_releases_answer(http, settings.hosts, content_http_timeouts(settings.timeouts), fetch_stop);
    });
    if (!answer) return answer.error();
    const auto now = env.unix_now();
    if (!now) return ContentError::Unavailable;
    auto verified = update::verify_signed_manifest(*answer, *now, {settings.trust, settings.hosts});
    if (!verified) {
        // Of the refusals, NotPublished clears the stored release and its content; the others
        // leave the state as it was.
        apply_release_refresh(state, env, verified.error());
        return verified.error() == update::UpdateError::NotPublished ? ContentError::NotPublished
                                                                     : ContentError::Invalid;
    }
    auto binding = update::release_binding(*verified);
    if (!binding) return ContentError::Invalid;
    FetchedRelease fetched{std::move(*verified), std::move(*binding), std::nullopt};
    if (fetched.release.releaseContent) {
        auto catalog = parse_release_content_catalog(*fetched.release.releaseContent, settings.hosts.apiHost);
        // A catalog that does not parse leaves the field empty instead of failing, so the open can
        // still deliver the notes.
        if (catalog) fetched.catalog = std::move(*catalog);
    }
    return fetched;
}

}  // namespace qz::content
