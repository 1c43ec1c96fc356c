#include "manager/release_content/media/release_media_scheme.h"

#include "manager/release_content/http/http_headers.h"
#include "manager/release_content/session/request_id.h"

#include <algorithm>

namespace qz::content {

namespace {

struct FoundToken {
    std::shared_ptr<BlobHandle> blob;
    ReleaseMediaKind kind;
    uint64_t size;
    CancelTokenPtr loadCancel;
};

// `find_media_token`, under the lock: the current session with that id, the
// token, the load that produced it, whose token is not cancelled.
std::optional<FoundToken> find_media_token(ReleaseContentMembers& m, std::string_view session_id,
                                           std::string_view token) {
    ReleaseContentSession* session = current_session(m, session_id);
    if (!session) return std::nullopt;
    const auto t = session->tokens.find(token);
    if (t == session->tokens.end() || !t->second.blob) return std::nullopt;
    const auto load = session->loads.find(t->second.requestId);
    if (load == session->loads.end() || load->second.cancel->cancelled()) return std::nullopt;
    return FoundToken{t->second.blob, t->second.kind, t->second.blob->size(), load->second.cancel};
}

bool same_origin(const std::optional<std::string>& origin, std::string_view page_origin) {
    return origin && !page_origin.empty() && *origin == page_origin;
}

}  // namespace

MediaResponse media_error_response(int status, std::optional<uint64_t> size) {
    MediaResponse r;
    r.status = status;
    r.headers = {{"Content-Length", "0"}, {"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
    if (status == 416) r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size.value_or(0)));
    return r;
}

std::variant<MediaResponse, MediaServeJob> accept_media_request(ReleaseContentState& state,
                                                                std::string_view page_origin,
                                                                const MediaRequest& request) {
    const MediaResponse forbidden = media_error_response(403);
    if (request.windowLabel != "main") return forbidden;
    if ((request.method != "GET" && request.method != "HEAD") || request.hasBody) return forbidden;
    const auto origin = single_header_value(request.headers, "origin");
    if (!origin || !same_origin(*origin, page_origin)) return forbidden;
    const std::string_view uri = request.uri;
    const std::string_view prefix = kReleaseMediaPrefix;
    if (uri.substr(0, prefix.size()) != prefix) return forbidden;
    const std::string_view rest = uri.substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return forbidden;
    const std::string_view session_id = rest.substr(0, slash), token = rest.substr(slash + 1);
    if (!is_canonical_uuid_v4(session_id) || !is_canonical_uuid_v4(token)) return forbidden;
    if (!single_header_value(request.headers, "range")) return forbidden;

    auto permit = state.servingPermits.try_acquire();
    if (!permit) return media_error_response(503);
    std::optional<FoundToken> found;
    {
        auto m = state.lock();
        if (!m) return media_error_response(410);
        found = find_media_token(**m, session_id, token);
    }
    if (!found) return media_error_response(410);

    const auto range_header = single_header_value(request.headers, "range");
    if (!range_header || found->size > kMaxServedBlob) return media_error_response(416, found->size);
    const auto& header = *range_header;
    ByteRange range = parse_range_header(header ? std::optional<std::string_view>(*header) : std::nullopt, found->size);
    using Kind = ByteRange::Kind;
    if (range.kind != Kind::Whole && range.kind != Kind::Range) return media_error_response(416, found->size);
    if (range.kind == Kind::Range && range.last - range.first + 1 > kMaxServedRange) {
        const std::string cut =
            "bytes=" + std::to_string(range.first) + "-" + std::to_string(range.first + kMaxServedRange - 1);
        range = parse_range_header(cut, found->size);
        if (range.kind != Kind::Range) return media_error_response(416, found->size);
    }

    MediaServeJob job;
    job.start = range.first;
    job.end = range.last;
    job.isRange = range.kind == Kind::Range;
    job.head = request.method == "HEAD";
    job.size = found->size;
    job.kind = found->kind;
    job.blob = std::move(found->blob);
    job.loadCancel = std::move(found->loadCancel);
    job.origin = **origin;
    job.sessionId = std::string(session_id);
    job.token = std::string(token);
    job.permit = std::move(*permit);
    return job;
}

ContentResult<MediaResponse> serve_release_media(const MediaServeJob& job) {
    if (job.loadCancel->cancelled()) return ContentError::Cancelled;
    if (job.size > kMaxServedBlob || job.end >= job.size || job.start > job.end ||
        (job.isRange && job.end - job.start + 1 > kMaxServedRange))
        return ContentError::Limit;
    const uint64_t length = job.end - job.start + 1;
    MediaResponse r;
    r.status = job.isRange ? 206 : 200;
    if (!job.head) {
        r.body.resize(static_cast<size_t>(length));
        for (uint64_t done = 0; done < length;) {
            if (job.loadCancel->cancelled()) return ContentError::Cancelled;
            const uint64_t step = std::min(kMaxServedRange, length - done);
            const uint64_t at = job.start + done;
            if (at + step > job.blob->size()) return ContentError::Integrity;
            for (uint64_t filled = 0; filled < step;) {
                const auto got =
                    job.blob->read_at(at + filled, r.body.data() + done + filled, static_cast<size_t>(step - filled));
                if (!got || *got == 0) return ContentError::Cache;
                filled += *got;
            }
            done += step;
        }
    }
    r.headers = {{"Content-Type", std::string(media_mime_type(job.kind))},
                 {"Content-Length", std::to_string(length)},
                 {"Accept-Ranges", "bytes"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Cache-Control", "no-store"},
                 {"Access-Control-Allow-Origin", job.origin},
                 {"Vary", "Origin"}};
    if (job.isRange)
        r.headers.emplace_back("Content-Range", "bytes " + std::to_string(job.start) + "-" + std::to_string(job.end) +
                                                    "/" + std::to_string(job.size));
    return r;
}

MediaResponse respond_release_media(ReleaseContentState& state, const MediaServeJob& job,
                                    ContentResult<MediaResponse> outcome) {
    {
        auto m = state.lock();
        if (!m || !find_media_token(**m, job.sessionId, job.token)) return media_error_response(410);
    }
    if (!outcome) return media_error_response(410);
    return std::move(outcome.value());
}

void release_media_protocol(ReleaseContentState& state, std::string_view page_origin, const BlockingRunner& run,
                            const MediaRequest& request, MediaResponder respond) {
    auto accepted = accept_media_request(state, page_origin, request);
    if (auto* answer = std::get_if<MediaResponse>(&accepted)) {
        respond(std::move(*answer));
        return;
    }
    auto job = std::make_shared<MediaServeJob>(std::move(std::get<MediaServeJob>(accepted)));
    // The job (its blob and its serving permit) ends once the answer is
    // handed over.
    const bool started =
        run([&state, job, respond] { respond(respond_release_media(state, *job, serve_release_media(*job))); });
    if (!started) {
        job->permit = {};
        respond(media_error_response(503));
    }
}

}  // namespace qz::content
