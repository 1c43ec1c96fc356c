#pragma once
// The network steps of release content: the releases endpoint's answer
// (which the update check reads by the same rules), one content document,
// and one medium streamed into the blob cache. Each runs in the pool for
// blocking work, looks at its stop before every read and yields one code;
// its caller races it against the same stop. A body is read through one
// 64 KiB buffer whatever its size; a document is bounded by its entry's
// size, the releases answer by 131,072 bytes, a medium is never held whole.
#include "manager/release_content/blob_cache/blob_cache.h"
#include "manager/release_content/content_document.h"
#include "manager/release_content/http/http_response.h"
#include "manager/release_content/task/stop.h"
#include "manager/release_settings/release_settings.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qz::content {

inline constexpr char kReleasesPath[] = "/v1/public/product-releases/rivu?contentProfile=vennadel-release-content-v1";
inline constexpr size_t kBodyChunk = 65'536;

// The client's time-outs of every release-content request.
HttpTimeouts content_http_timeouts(const manager::ReleaseTimeouts& timeouts);

// The releases endpoint's answer (status, type, encoding and length rules;
// at most 131,072 bytes, and exactly the announced length).
ContentResult<std::string> fetch_releases_answer(HttpClient& http, const manager::ReleaseHosts& hosts,
                                                 const HttpTimeouts& timeouts, const Stop& stop);

// One content document of the catalog, validated against its entry and the
// release's binding. An entry whose size is outside 1..65,536 gives
// CONTENT_LIMIT without a request.
ContentResult<ContentDocument> fetch_content_document(HttpClient& http, const ContentEntry& entry,
                                                      const ReleaseBinding& binding, const manager::ReleaseHosts& hosts,
                                                      const HttpTimeouts& timeouts, const Stop& stop);

// The cache key of a document's medium: its kind by MIME type
// (CONTENT_INVALID for another), a SHA-256 and a size the cache can hold
// (else CONTENT_CACHE).
ContentResult<BlobRef> media_cache_key(const MediaResource& resource);

// Streams one medium into a pending writer, counting every byte: a count
// past sizeBytes fails at that chunk, a short body at its end (both
// CONTENT_INTEGRITY). `progress` gets the count after each chunk. On
// failure the writer is left to its owner to discard.
ContentResult<Ok> download_media_resource(HttpClient& http, const MediaResource& resource, BlobWriter& writer,
                                          const std::function<void(uint64_t)>& progress, const HttpTimeouts& timeouts,
                                          const Stop& stop);

}  // namespace qz::content
