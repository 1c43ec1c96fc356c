// release_content_open: a release fileId to a verified document and a
// content session, or to the release notes alone.
#include "manager/release_content/fetch/release_fetch.h"
#include "manager/release_content/session/content_commands.h"
#include "manager/release_content/session/content_results.h"
#include "manager/release_content/session/release_manifest_fetch.h"
#include "manager/release_content/session/release_refresh.h"
#include "manager/release_content/session/request_id.h"
#include "manager/release_content/task/race.h"

#include <algorithm>

namespace qz::content {

namespace {

// The state lock is released between the steps of an open, so each step that locks again asks this
// first. A newer open puts another request id here, and a close cancels and removes the entry; in
// both cases the older open must stop before it writes to the state.
bool open_is_pending(const ReleaseContentMembers& m, const std::string& request_id) {
    return m.pendingOpen && m.pendingOpen->requestId == request_id && !m.pendingOpen->cancel->cancelled();
}

// The first of the requested language, "zh-CN" and "en" that the notes hold.
std::optional<std::string> notes_locale(const update::UpdateRelease& release, const std::string& language) {
    // With "de" requested and notes in "en" and "zh-CN", the result is "zh-CN". A requested
    // language that repeats a fallback is merely looked up twice.
    for (const std::string& locale : {language, std::string("zh-CN"), std::string("en")})
        if (release.releaseNotes.count(locale)) return locale;
    return std::nullopt;
}

// The requested language, the catalog's default, "zh-CN", "en".
const ContentEntry* choose_entry(const ContentCatalog& catalog, const std::string& language) {
    // The catalog's default goes ahead of the fixed fallbacks: with "fr" requested, default "en"
    // and documents in "zh-CN" and "en", the "en" entry is chosen. The pointer refers into
    // `catalog`, so the catalog must outlive its use.
    for (const std::string& locale : {language, catalog.defaultLocale, std::string("zh-CN"), std::string("en")}) {
        const auto it = catalog.documents.find(locale);
        if (it != catalog.documents.end()) return &it->second;
    }
    // Null is not an error to the caller: the open then ends with the release notes alone and no
    // error code.
    return nullptr;
}

// Walks the whole document recursively and gathers string values under "href" at any depth. A
// non-string "href" is not recorded itself, but is still searched; repeated links collapse in the
// set.
void collect_links(const Json& value, std::set<std::string, std::less<>>& links) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "href" && it->is_string()) links.insert(it->get<std::string>());
            collect_links(*it, links);
        }
    } else if (value.is_array()) {
        for (const Json& item : value) collect_links(item, links);
    }
}

// Builds the record that a later release change uses as its list of blobs to remove. Resources for
// which media_cache_key gives no key add nothing to it.
VerifiedContent verified_content_of(const ContentDocument& doc, const ContentEntry& entry,
                                    const ReleaseBinding& binding, const std::optional<VerifiedContent>& before) {
    VerifiedContent v{binding, entry.contentId, entry.revision, {}};
    for (const auto& [id, resource] : doc.resources)
        if (auto key = media_cache_key(resource)) v.blobs.push_back(std::move(*key));
    // When the same content is opened again under the same binding, blobs recorded earlier are
    // carried over. If the old list held A and B and the new one holds B and C, the result is B,
    // C, A; without this, A would be missing from the obsolete list later.
    if (before && before->contentId == v.contentId && before->revision == v.revision && before->binding == binding) {
        for (const BlobRef& old : before->blobs) {
            const bool known = std::any_of(v.blobs.begin(), v.blobs.end(), [&](const BlobRef& b) {
                return b.sha256 == old.sha256 && b.sizeBytes == old.sizeBytes && b.kind == old.kind;
            });
            if (!known) v.blobs.push_back(old);
        }
    }
    return v;
}

}  // namespace

// Runs in three stages: register as the pending open, do the slow steps without holding the lock
// across them, then check again that window and release still hold. A failed document fetch still
// yields a result with notes and an error code, whereas a failure of the open itself returns just
// the error.
ContentResult<OrderedJson> ReleaseContentCommands::open(const std::string& window, const OpenArgs& args) {
    if (auto checked = full_window_check(window); !checked) return checked.error();
    // This open becomes the pending one; whatever was open before ends.
    const std::string request_id = args.requestId ? *args.requestId : new_uuid_v4();
    const CancelTokenPtr token = CancelToken::make();
    {
        // Declared before the lock and therefore destroyed after it, so the closed session's blob
        // handles end once the state is unlocked.
        Dropped dropped;
        auto m = state_.lock();
        if (!m) return ContentError::Unavailable;
        // Both id checks come before anything is closed, so a malformed or reused id leaves the
        // current session and pending open alone. An id counts as used as well when a close named
        // it before its open arrived.
        if (!is_canonical_uuid_v4(request_id)) return ContentError::Invalid;
        if (request_id_used(**m, request_id)) return ContentError::Cancelled;
        cancel_pending_open(**m);
        close_session(**m, dropped);
        remember_request_id(**m, request_id);
        (*m)->pendingOpen = PendingOpen{request_id, token};
    }

    // The release that the last update check stored for this file.
    const auto listed = env_.release_for_file(args.fileId);
    // The close by request id also clears the pending entry registered above.
    if (!listed) {
        if (!close_release_content(state_, std::nullopt, request_id)) return ContentError::Unavailable;
        return ContentError::ReleaseChanged;
    }

    const manager::ReleaseSettings& settings = env_.settings();
    // One deadline and one token cover all the steps below, so a slow manifest leaves less time
    // for the document.
    const Stop stop({token}, Clock::now() + settings.timeouts.open);
    OpenedContent opened;
    // Everything until the session exists, under the open's token and its
    // deadline.
    auto steps = [&]() -> ContentResult<Ok> {
        auto fetched = fetch_release_manifest(state_, env_, stop);
        if (!fetched) return fetched.error();

        // The fetched release is the stored one from now on.
        ReleaseReplacement replaced;
        std::shared_ptr<BlobCache> cache;
        {
            Dropped dropped;
            auto m = state_.lock();
            if (!m) return ContentError::Unavailable;
            if (!open_is_pending(**m, request_id)) return ContentError::Cancelled;
            // Passing this open's request id keeps the replacement from cancelling the very open
            // that caused it.
            replaced = replace_current_release(**m, fetched->release, request_id, settings.hosts, dropped);
            // The shared pointer is copied under the lock so that the blob removal can run after
            // unlocking.
            cache = (*m)->blobCache;
        }
        if (cache && !replaced.obsolete.empty()) {
            auto removed = race<Ok>(blocking_runner(env_), stop, [cache, obsolete = replaced.obsolete] {
                remove_obsolete_blobs(cache, obsolete);
                return ContentResult<Ok>(Ok{});
            });
            if (!removed) return removed.error();
        }

        // The notes, and the document of the language when there is one.
        if (!update::same_release(fetched->release, *listed)) return ContentError::ReleaseChanged;
        opened.releaseNotes = fetched->release.releaseNotes;
        opened.notesLocale = notes_locale(fetched->release, args.language);
        std::optional<ContentDocument> document;
        const ContentEntry* entry = fetched->catalog ? choose_entry(*fetched->catalog, args.language) : nullptr;
        if (entry) {
            const Stop doc_stop = stop.within(settings.timeouts.documentFetch);
            HttpClient& http = env_.http();
            auto got = race<ContentDocument>(blocking_runner(env_), doc_stop,
                                             [&http, &settings, entry = *entry, binding = fetched->binding, doc_stop] {
                                                 return fetch_content_document(http, entry, binding, settings.hosts,
                                                                               content_http_timeouts(settings.timeouts),
                                                                               doc_stop);
                                             });
            // The open's own stop ends the open; the document's ends only
            // the document.
            if (const auto stopped = stop.reached()) return *stopped;
            // Cancellation ends the open, while other document errors, such as its own deadline,
            // become the error code beside the notes.
            if (!got && got.error() == ContentError::Cancelled) return ContentError::Cancelled;
            if (got)
                document = std::move(*got);
            else
                opened.errorCode = got.error();
        }

        // The session, while the manifest has not expired.
        Dropped dropped;
        auto m = state_.lock();
        if (!m) return ContentError::Unavailable;
        // The document fetch ran unlocked, so the open may have been replaced or closed meanwhile;
        // a session must not be created for it then.
        if (!open_is_pending(**m, request_id)) return ContentError::Cancelled;
        const auto now = env_.unix_now();
        if (!now) return ContentError::Unavailable;
        if (document) {
            const auto& expires = fetched->release.expiresAt;
            // The clock was read after the downloads, so time spent on them counts. The comparison
            // is strict: an expiry equal to the current time gives Expired, and so does a release
            // without an expiry.
            if (expires && *expires > *now) {
                close_session(**m, dropped);
                ReleaseContentSession session;
                session.sessionId = new_uuid_v4();
                // Kept so that close_release_content can find this session by the open's request
                // id, even if the caller never learned the session id.
                session.requestId = request_id;
                // A token separate from the open's, since the session lives on after the open and
                // its deadline are over. close_session cancels it.
                session.cancel = CancelToken::make();
                collect_links(document->document, session.links);
                session.resources = document->resources;
                (*m)->verified = verified_content_of(*document, *entry, fetched->binding, (*m)->verified);
                opened.sessionId = session.sessionId;
                opened.document = document->document;
                opened.binding = fetched->binding;
                opened.documentLocale = entry->locale;
                (*m)->session = std::move(session);
            } else {
                opened.errorCode = ContentError::Expired;
            }
        }
        (*m)->pendingOpen.reset();
        return Ok{};
    };
    const ContentResult<Ok> outcome = steps();
    if (!outcome) {
        // The id is compared because a newer open may own the entry by now, and its registration
        // must stay.
        if (auto m = state_.lock(); m && (*m)->pendingOpen && (*m)->pendingOpen->requestId == request_id)
            (*m)->pendingOpen.reset();
    }

    // The window and the release are checked again, whatever happened.
    const bool window_ok = full_window_check(window).ok();
    const auto still = env_.release_for_file(args.fileId);
    // This check outranks the outcome: even a successful open becomes Cancelled, and the session
    // it has just made is closed through its request id.
    if (!window_ok || !still || !update::same_release(*still, *listed)) {
        if (!close_release_content(state_, std::nullopt, request_id)) return ContentError::Unavailable;
        return ContentError::Cancelled;
    }
    if (!outcome) return outcome.error();
    return content_session_json(opened);
}

}  // namespace qz::content
