/*
 * Replaces or clears the stored release and decides whether the open content survives that. State
 * changes happen under the lock and yield a ReleaseReplacement, which names the file to announce
 * and the blobs to remove. Event and removal follow after unlocking, with a copy of the cache
 * pointer taken under the lock. An open calls replace_current_release directly, while other
 * outcomes come through apply_release_refresh.
 */
#include "manager/release_content/session/release_refresh.h"

#include "manager/release_content/content_catalog.h"

namespace qz::content {

namespace {

// Whether a release without a stored predecessor keeps the verified
// content: its catalog names only the verified document (contentId and
// revision) and its binding is the verified one.
bool keeps_verified_content(const update::UpdateRelease& release, const VerifiedContent& verified,
                            const manager::ReleaseHosts& hosts) {
    if (!release.releaseContent) return false;
    const auto catalog = parse_release_content_catalog(*release.releaseContent, hosts.apiHost);
    if (!catalog) return false;
    for (const auto& [locale, entry] : catalog->documents)
        if (entry.contentId != verified.contentId || entry.revision != verified.revision) return false;
    const auto binding = update::release_binding(release);
    return binding && *binding == verified.binding;
}

// With no stored release, there is a change only if verified content exists and the new release
// does not keep it. Otherwise a different release, content that appears or disappears, or
// differing content JSON counts as a change.
bool content_changes(const ReleaseContentMembers& m, const update::UpdateRelease& release,
                     const manager::ReleaseHosts& hosts) {
    if (!m.storedRelease) return m.verified && !keeps_verified_content(release, *m.verified, hosts);
    if (!update::same_release(*m.storedRelease, release)) return true;
    const auto& before = m.storedRelease->releaseContent;
    const auto& after = release.releaseContent;
    if (before.has_value() != after.has_value()) return true;
    return before && !same_json(*before, *after);
}

}  // namespace

// Stricter than ==, since the types must match first: an integer 1 and a float 1.0 are different
// here. Key order in objects does not matter, and equal sizes make it enough to look up the keys
// of one side.
bool same_json(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto it = a.begin(); it != a.end(); ++it) {
                const auto other = b.find(it.key());
                if (other == b.end() || !same_json(*it, *other)) return false;
            }
            return true;
        }
        case Json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!same_json(a[i], b[i])) return false;
            return true;
        }
        case Json::value_t::number_float: {
            const double x = a.get<double>(), y = b.get<double>();
            return x == y;  // unordered values compare unequal
        }
        default: return a == b;
    }
}

// Must run under the state lock. If the content is unchanged, the session, pending open and
// verified record stay and the result is empty.
ReleaseReplacement replace_current_release(ReleaseContentMembers& m, const update::UpdateRelease& release,
                                           const std::optional<std::string>& request_id,
                                           const manager::ReleaseHosts& hosts, Dropped& dropped) {
    ReleaseReplacement r;
    if (content_changes(m, release, hosts)) {
        // Names the file being replaced, so it has to be read before storedRelease is overwritten
        // below.
        r.announce = m.storedRelease ? m.storedRelease->fileId : release.fileId;
        close_session(m, dropped);
        // Without a request id any pending open is cancelled; with one, the open that made this
        // call survives.
        if (!(m.pendingOpen && request_id && m.pendingOpen->requestId == *request_id)) cancel_pending_open(m);
        if (m.verified) r.obsolete = std::move(m.verified->blobs);
        m.verified.reset();
    }
    // Stored even when the content is unchanged, so that other fields of the release are up to
    // date.
    m.storedRelease = release;
    return r;
}

void apply_release_refresh(ReleaseContentState& state, ContentEnvironment& env, const ReleaseOutcome& outcome) {
    ReleaseReplacement r;
    std::shared_ptr<BlobCache> cache;
    {
        Dropped dropped;
        auto m = state.lock();
        if (!m) return;
        if (const auto* release = std::get_if<update::UpdateRelease>(&outcome)) {
            r = replace_current_release(**m, *release, std::nullopt, env.settings().hosts, dropped);
        } else if (std::get<update::UpdateError>(outcome) == update::UpdateError::NotPublished) {
            cancel_pending_open(**m);
            close_session(**m, dropped);
            if ((*m)->storedRelease) r.announce = (*m)->storedRelease->fileId;
            if ((*m)->verified) r.obsolete = std::move((*m)->verified->blobs);
            (*m)->storedRelease.reset();
            (*m)->verified.reset();
        } else {
            // Other errors say nothing about the stored release, so session, verified content and
            // blobs remain.
            return;
        }
        cache = (*m)->blobCache;
    }
    // Emitted after unlocking, so the lock is not held while the event is sent.
    if (r.announce) env.emit("release-content-changed", Json{{"fileId", *r.announce}});
    if (cache && !r.obsolete.empty())
        env.run_blocking([cache, obsolete = std::move(r.obsolete)] { remove_obsolete_blobs(cache, obsolete); });
}

void remove_obsolete_blobs(const std::shared_ptr<BlobCache>& cache, const std::vector<BlobRef>& obsolete) {
    if (cache && !obsolete.empty()) remove_unused_blobs(*cache, obsolete);
}

}  // namespace qz::content
