// release_content_load: one medium of the session's document to a cached
// blob and a media token with its URL.
#include "manager/release_content/fetch/release_fetch.h"
#include "manager/release_content/session/content_commands.h"
#include "manager/release_content/session/content_results.h"
#include "manager/release_content/session/release_manifest_fetch.h"
#include "manager/release_content/session/request_id.h"
#include "manager/release_content/task/race.h"

#include <algorithm>

namespace qz::content {

namespace {

using BlobResult = ContentResult<std::shared_ptr<BlobHandle>>;

// The worker's part of a load: it owns the download permit, the writer and
// the connection, and ends by itself once its stop is reached (at its next
// chunk or when a time-out of the client ends a blocked call).
struct LoadWork {
    // The worker can outlive the load() call that started it, so the state and environment must
    // outlive the worker. The remaining members are held by value for the same reason.
    ReleaseContentState* state;
    ContentEnvironment* env;
    std::wstring folder;
    std::string sessionId;
    std::string requestId;
    MediaResource resource;
    Stop stop;
    // Held until the work itself is destroyed, so a load that has already been answered as
    // cancelled can still occupy a download slot.
    Semaphore::Permit permit;
};

// The state's cache, opened by the first load that needs it.
ContentResult<std::shared_ptr<BlobCache>> shared_cache(ReleaseContentState& state, ContentEnvironment& env,
                                                       const std::wstring& folder) {
    // Held for the whole function, so two first loads cannot both open the cache. The state lock
    // is taken after it and let go while the folder is opened, so short commands need not wait for
    // the disk.
    const std::lock_guard opening(state.cacheOpening);
    {
        auto m = state.lock();
        if (!m) return ContentError::Unavailable;
        if ((*m)->blobCache) return (*m)->blobCache;
    }
    auto opened = open_blob_cache(folder, env.cache_files());
    if (!opened) return content_error_of(opened.error());
    // No second look at blobCache is needed, as `cacheOpening` has kept other openers out since
    // the first one.
    auto m = state.lock();
    if (!m) return ContentError::Unavailable;
    (*m)->blobCache = *opened;
    return std::move(*opened);
}

// Called during the download without the lock. The session and load are looked up anew each time,
// because either may have gone or ended since the last chunk.
void record_progress(ReleaseContentState& state, const std::string& session_id, const std::string& request_id,
                     uint64_t count) {
    auto m = state.lock();
    if (!m) return;
    ReleaseContentSession* session = current_session(**m, session_id);
    if (!session) return;
    const auto it = session->loads.find(request_id);
    if (it == session->loads.end() || it->second.status != LoadStatus::Loading) return;
    ContentLoad& load = it->second;
    // Progress never falls and never passes the total: with 60 of 100 recorded, a count of 40
    // leaves 60 and a count of 130 gives 100.
    load.downloaded = std::max(load.downloaded, std::min(load.total, count));
}

// Gets the blob into the cache and returns a handle to it: open the cache, win the writer for the
// key, download if needed, commit.
BlobResult load_blob(const LoadWork& work) {
    auto cache = shared_cache(*work.state, *work.env, work.folder);
    if (!cache) return cache.error();
    const manager::ReleaseSettings& settings = work.env->settings();
    const Stop stop = work.stop.within(settings.timeouts.load);
    const auto key = media_cache_key(work.resource);
    if (!key) return key.error();

    std::optional<BlobWriter> writer;
    // Left by `break` only once `writer` is filled, so it can be dereferenced below. The stop is
    // looked at before each attempt.
    for (;;) {
        if (const auto stopped = stop.reached()) return *stopped;
        auto begun = begin_blob(**cache, *key);
        if (begun) {
            writer.emplace(std::move(*begun));
            break;
        }
        // Another writer has the key (a cancelled load's worker until its
        // next chunk, or another load of the same medium).
        if (begun.error() != CacheError::Busy) return content_error_of(begun.error());
        if (const auto stopped = pause(stop, settings.timeouts.busyRetry)) return *stopped;
    }
    // A blob already in the cache skips the download, but still goes through commit_blob, which
    // supplies the handle.
    if (!writer->stored()) {
        auto downloaded = download_media_resource(
            work.env->http(), work.resource, *writer,
            [&](uint64_t count) { record_progress(*work.state, work.sessionId, work.requestId, count); },
            content_http_timeouts(settings.timeouts), stop);
        if (!downloaded) return downloaded.error();
    }
    auto handle = commit_blob(*writer);
    if (!handle) return content_error_of(handle.error());
    return std::move(*handle);
}

}  // namespace

// Works in three steps: register the load under the lock, fetch the blob without it, then lock
// again and recheck before handing out a token. Between the steps the session may close or the
// load may be cancelled, so no pointer into the state is carried across.
ContentResult<OrderedJson> ReleaseContentCommands::load(const std::string& window, const LoadArgs& args) {
    if (auto checked = full_window_check(window); !checked) return checked.error();
    const auto folder = env_.cache_folder();
    if (!folder) return ContentError::Cache;

    CancelTokenPtr token = CancelToken::make();
    MediaResource resource;
    {
        auto m = state_.lock();
        if (!m) return ContentError::Unavailable;
        if (!is_canonical_uuid_v4(args.requestId)) return ContentError::Invalid;
        ReleaseContentSession* session = current_session(**m, args.sessionId);
        if (!session) return ContentError::Cancelled;
        if (session->preCancelled.count(args.requestId)) return ContentError::Cancelled;
        // Finished loads stay in the map here, so a request id cannot be used again in the same
        // session, even after a failure.
        if (session->loads.count(args.requestId)) return ContentError::Invalid;
        if (session->loads.size() + session->preCancelled.size() >= kMaxLoadsPerSession) return ContentError::Limit;
        const auto found = session->resources.find(args.resourceId);
        if (found == session->resources.end()) return ContentError::Invalid;
        // A copy, since `found` must not be used once the lock is gone.
        resource = found->second;
        ContentLoad load;
        load.requestId = args.requestId;
        load.resourceId = args.resourceId;
        load.mimeType = resource.mimeType;
        load.sha256 = resource.sha256;
        load.sizeBytes = resource.sizeBytes;
        load.total = resource.sizeBytes;
        load.cancel = token;
        // Entered before the lock is released, so a cancel that comes next finds the load and its
        // token.
        session->loads.emplace(args.requestId, std::move(load));
    }

    // The deadline starts before the wait for a permit, so queueing uses up part of the load's
    // time.
    const Stop stop({token}, Clock::now() + env_.settings().timeouts.load);
    // The lambda brings a failed permit and a failed race to the same place, so both are recorded
    // in the load below.
    BlobResult blob = [&]() -> BlobResult {
        auto permit = state_.downloadPermits.acquire(stop);
        if (!permit) return permit.error();
        LoadWork work{&state_, &env_, *folder, args.sessionId, args.requestId, resource, stop, std::move(*permit)};
        return race<std::shared_ptr<BlobHandle>>(blocking_runner(env_), stop,
                                                 [work = std::move(work)] { return load_blob(work); });
    }();

    Dropped dropped;
    // `blob` is older than this lock and so is destroyed after it: a handle refused below is let
    // go outside the lock.
    auto m = state_.lock();
    if (!m) return ContentError::Unavailable;
    ReleaseContentSession* session = current_session(**m, args.sessionId);
    if (!session) return ContentError::Cancelled;
    const auto it = session->loads.find(args.requestId);
    // A load cancelled meanwhile answers Cancelled even if its blob arrived, and its recorded
    // status is left as it is.
    if (it == session->loads.end() || it->second.cancel->cancelled() || it->second.status != LoadStatus::Loading)
        return ContentError::Cancelled;
    ContentLoad& load = it->second;
    // Stores the code that the command returns, so a later status call reports the same failure.
    auto fail = [&load](ContentError code) {
        load.status = code == ContentError::Cancelled ? LoadStatus::Cancelled : LoadStatus::Error;
        load.errorCode = code;
        return code;
    };
    if (!blob) return fail(blob.error());
    const BlobHandle& handle = **blob;
    // The handle must match the hash, size and type noted at registration before a token is given
    // for it.
    if (handle.key() != load.sha256 || handle.size() != load.sizeBytes ||
        media_mime_type(handle.kind()) != load.mimeType)
        return fail(ContentError::Integrity);
    if (session->tokens.size() >= kMaxTokensPerSession) return fail(ContentError::Limit);
    const std::string media_token = new_uuid_v4();
    load.status = LoadStatus::Ready;
    // A blob found in the cache reports no download progress, so the count is completed here.
    load.downloaded = load.total;
    // The token keeps the blob handle and the request id; release() uses that id to find the load
    // that produced it.
    session->tokens.emplace(media_token, MediaToken{media_token, args.requestId, handle.kind(), *blob});
    return content_resource_json(args.sessionId, media_token);
}

}  // namespace qz::content
