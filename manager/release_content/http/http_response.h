#pragma once
// An HTTPS GET as release content sees it, behind one seam: the client
// sends the request on a connection of its own and hands back the status,
// the header lines exactly as received (names in any case, repeated names
// kept, in order) and the body as a stream of chunks. Content-Length and
// every other header are read by the rules of release content only, never
// by the client. The Windows client is WinHTTP (win_http_client.h); tests
// script responses.
#include "manager/release_content/content_error.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz::content {

// Why a request failed in transport: a time-out of the client, any other
// failure of the connection, TLS or the peer, or a client that cannot be
// built.
enum class HttpFailure { Timeout, Network, Unavailable };

// CONTENT_TIMEOUT, CONTENT_NETWORK or CONTENT_UNAVAILABLE.
ContentError content_error_of(HttpFailure failure);

struct HttpHeader {
    std::string name;
    std::string value;  // the octets received (Latin-1), without surrounding blanks
};
using HttpHeaders = std::vector<HttpHeader>;

// One read of a body: `count` bytes (0 at its end), or a failure.
struct BodyRead {
    size_t count = 0;
    std::optional<HttpFailure> failure;
};

class HttpBody {
public:
    virtual ~HttpBody() = default;
    // Up to `capacity` bytes into `buffer`; blocks until some arrive, the
    // body ends or a time-out of the client ends the wait.
    virtual BodyRead read(char* buffer, size_t capacity) = 0;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    std::unique_ptr<HttpBody> body;
};

struct HttpRequest {
    std::string url;     // "https://<host>[:<port>]/<path and query>"
    std::string accept;  // the value of "Accept"
};

// The client's time-outs: connecting, the longest wait for more response
// data, and the whole request.
struct HttpTimeouts {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds read{10'000};
    std::chrono::milliseconds total{180'000};
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Sends one GET with exactly two headers of its own ("Accept-Encoding:
    // identity" and "Accept"), on a new connection with TLS verification,
    // and waits for the status and headers. Redirects are never followed.
    virtual Result<HttpResponse, HttpFailure> get(const HttpRequest& request, const HttpTimeouts& timeouts) = 0;
};

}  // namespace qz::content
