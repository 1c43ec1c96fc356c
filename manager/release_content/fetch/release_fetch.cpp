/*
 * Fetches over HTTP in one fixed order: send the request, apply the status and header rules, then
 * read the body chunk by chunk while a callback refuses bytes past the limit. Once the body ends,
 * its own byte count is compared with the expected length, which catches a short body. The first
 * failure ends the step and becomes its code. The functions share no state and block the calling
 * thread; a medium goes straight to the caller's writer, whose commit is left to the caller.
 */
#include "manager/release_content/fetch/release_fetch.h"

#include "manager/release_content/http/response_rules.h"

#include <limits>
#include <vector>

namespace qz::content {

namespace {

// Serves both as the Accept header and as the type the response is checked against, so the two
// cannot drift apart.
constexpr char kDocumentType[] = "application/json; charset=utf-8";

// A failed send or read: the caller's stop first (its cancel or deadline
// is why a blocked call was given up), then the client's failure.
ContentError failure_code(const Stop& stop, HttpFailure failure) {
    if (const auto stopped = stop.reached()) return *stopped;
    return content_error_of(failure);
}

ContentResult<HttpResponse> send(HttpClient& http, const HttpRequest& request, const HttpTimeouts& timeouts,
                                 const Stop& stop) {
    // A stop already reached means no request goes out at all.
    if (const auto stopped = stop.reached()) return *stopped;
    auto response = http.get(request, timeouts);
    if (!response) return failure_code(stop, response.error());
    // A response that arrives after the stop is dropped before its status or headers are looked
    // at.
    if (const auto stopped = stop.reached()) return *stopped;
    return std::move(*response);
}

// Reads the body chunk by chunk through one buffer; `take` sees each chunk
// with the count so far and may end the read with a code.
using Take = std::function<std::optional<ContentError>(std::string_view chunk, uint64_t count)>;

// Returns the total once a read yields zero bytes. The stop is looked at before a read, not after
// it, so bytes that arrive while a cancel comes in are still handed to `take`, and the read ends
// on the next turn.
ContentResult<uint64_t> read_body(HttpBody& body, const Stop& stop, const Take& take) {
    std::vector<char> buffer(kBodyChunk);
    uint64_t count = 0;
    for (;;) {
        if (const auto stopped = stop.reached()) return *stopped;
        const BodyRead got = body.read(buffer.data(), buffer.size());
        if (got.failure) return failure_code(stop, *got.failure);
        if (got.count == 0) return count;
        // Tested before the addition, since an unsigned sum would wrap to a small number and slip
        // under the limits in `take`.
        if (count > std::numeric_limits<uint64_t>::max() - got.count) return ContentError::Integrity;
        count += got.count;
        if (const auto refused = take(std::string_view(buffer.data(), got.count), count)) return *refused;
    }
}

}  // namespace

HttpTimeouts content_http_timeouts(const manager::ReleaseTimeouts& t) {
    return HttpTimeouts{t.connect, t.read, t.request};
}

ContentResult<std::string> fetch_releases_answer(HttpClient& http, const manager::ReleaseHosts& hosts,
                                                 const HttpTimeouts& timeouts, const Stop& stop) {
    auto response = send(http, {"https://" + hosts.apiHost + kReleasesPath, "application/json"}, timeouts, stop);
    if (!response) return response.error();
    const auto announced = check_releases_response(response->status, response->headers);
    if (!announced) return announced.error();
    std::string answer;
    const auto read = read_body(*response->body, stop, [&](std::string_view chunk, uint64_t count) {
        // The count already includes this chunk, so the answer never grows past the limit: 131,072
        // bytes pass, and the chunk that makes it 131,073 is not appended.
        if (count > kMaxReleasesAnswerBytes) return std::optional(ContentError::Limit);
        answer.append(chunk);
        return std::optional<ContentError>();
    });
    if (!read) return read.error();
    // Without an announced length there is nothing to compare, and the limit above is the one
    // length rule left.
    if (*announced && **announced != *read) return ContentError::Integrity;
    return answer;
}

ContentResult<ContentDocument> fetch_content_document(HttpClient& http, const ContentEntry& entry,
                                                      const ReleaseBinding& binding, const manager::ReleaseHosts& hosts,
                                                      const HttpTimeouts& timeouts, const Stop& stop) {
    // Comes before the request and also bounds the reserve below, as the size is taken from the
    // catalog entry.
    if (entry.sizeBytes < 1 || entry.sizeBytes > kMaxDocumentBytes) return ContentError::Limit;
    auto response = send(http, {entry.url, kDocumentType}, timeouts, stop);
    if (!response) return response.error();
    if (auto checked = check_content_response(response->status, response->headers, kDocumentType, entry.sizeBytes);
        !checked)
        return checked.error();
    std::string bytes;
    bytes.reserve(static_cast<size_t>(entry.sizeBytes));
    const auto read = read_body(*response->body, stop, [&](std::string_view chunk, uint64_t count) {
        if (count > entry.sizeBytes) return std::optional(ContentError::Integrity);
        bytes.append(chunk);
        return std::optional<ContentError>();
    });
    if (!read) return read.error();
    // The callback has refused longer bodies, so what this catches is a short one. Validation then
    // sees exactly sizeBytes bytes.
    if (*read != entry.sizeBytes) return ContentError::Integrity;
    return validate_release_content_document(bytes, entry, binding, hosts);
}

ContentResult<BlobRef> media_cache_key(const MediaResource& resource) {
    const auto kind = media_kind_of_mime(resource.mimeType);
    if (!kind) return ContentError::Invalid;
    // The kind has to be known first because the size limit depends on it. Upper-case hexadecimal
    // digits are refused as well.
    if (!is_lowercase_sha256(resource.sha256) || resource.sizeBytes < 1 || resource.sizeBytes > media_size_limit(*kind))
        return ContentError::Cache;
    return BlobRef{resource.sha256, resource.sizeBytes, *kind};
}

ContentResult<Ok> download_media_resource(HttpClient& http, const MediaResource& resource, BlobWriter& writer,
                                          const std::function<void(uint64_t)>& progress, const HttpTimeouts& timeouts,
                                          const Stop& stop) {
    auto response = send(http, {resource.url, resource.mimeType}, timeouts, stop);
    if (!response) return response.error();
    if (auto checked =
            check_content_response(response->status, response->headers, resource.mimeType, resource.sizeBytes);
        !checked)
        return checked.error();
    const auto read = read_body(*response->body, stop, [&](std::string_view chunk, uint64_t count) {
        // Size check, write, progress, in this order: a chunk that passes the size is neither
        // written nor reported, and progress counts just bytes the writer took.
        if (count > resource.sizeBytes) return std::optional(ContentError::Integrity);
        if (auto written = write_blob_chunk(writer, chunk); !written)
            return std::optional(content_error_of(written.error()));
        if (progress) progress(count);
        return std::optional<ContentError>();
    });
    if (!read) return read.error();
    if (*read != resource.sizeBytes) return ContentError::Integrity;
    // This means the length is right, no more. No digest is compared in this function, so the
    // caller still has to commit the writer and look at that result.
    return Ok{};
}

}  // namespace qz::content
