#pragma once
// The "release-media" scheme: the page's image and video elements read a
// loaded medium as "http://release-media.localhost/<sessionId>/<token>",
// which the web host hands over as "release-media://localhost/<sessionId>/
// <token>". The handler is a function from a request to a response: header
// checks, a serving permit and the token lookup at once; the file read in
// the pool for blocking work; the token looked up again before the answer
// is sent. A medium is served only to window "main"'s own pages, only
// while its session, its load and its token live, in ranges of at most
// 4 MiB.
#include "manager/release_content/http/http_response.h"
#include "manager/release_content/range_header.h"
#include "manager/release_content/session/release_content_state.h"
#include "manager/release_content/task/stop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qz::content {

inline constexpr char kReleaseMediaPrefix[] = "release-media://localhost/";
inline constexpr uint64_t kMaxServedBlob = 52'428'800;
inline constexpr uint64_t kMaxServedRange = 4'194'304;  // also the read step

// The request as the web host delivers it.
struct MediaRequest {
    std::string windowLabel;
    std::string method;
    std::string uri;
    HttpHeaders headers;  // repeated names kept
    bool hasBody = false;
};

struct MediaResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // in this order
    std::string body;
};

using MediaResponder = std::function<void(MediaResponse)>;

// An empty answer: "Content-Length: 0", "Cache-Control: no-store",
// "X-Content-Type-Options: nosniff" and, for 416, "Content-Range:
// bytes */<size>".
MediaResponse media_error_response(int status, std::optional<uint64_t> size = std::nullopt);

// What the worker reads and the responder checks again.
struct MediaServeJob {
    uint64_t start = 0;
    uint64_t end = 0;  // inclusive
    bool isRange = false;
    bool head = false;
    uint64_t size = 0;
    ReleaseMediaKind kind = ReleaseMediaKind::Image;
    std::shared_ptr<BlobHandle> blob;
    CancelTokenPtr loadCancel;
    std::string origin;
    std::string sessionId;
    std::string token;
    Semaphore::Permit permit;  // held until the answer is sent
};

// The handler's steps before the worker: a refusal to answer at once, or
// the job. `page_origin` is the origin of the manager's own pages.
std::variant<MediaResponse, MediaServeJob> accept_media_request(ReleaseContentState& state,
                                                                std::string_view page_origin,
                                                                const MediaRequest& request);

// `serve_release_media`: the worker's read and the complete answer.
ContentResult<MediaResponse> serve_release_media(const MediaServeJob& job);

// `respond_release_media`: the worker's answer while the token still
// lives, else 410.
MediaResponse respond_release_media(ReleaseContentState& state, const MediaServeJob& job,
                                    ContentResult<MediaResponse> outcome);

// `release_media_protocol`: the three steps; `respond` runs once, at once
// or from the pool.
void release_media_protocol(ReleaseContentState& state, std::string_view page_origin, const BlockingRunner& run,
                            const MediaRequest& request, MediaResponder respond);

}  // namespace qz::content
