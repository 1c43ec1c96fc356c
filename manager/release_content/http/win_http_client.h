#pragma once
// The release-content HTTP client on WinHTTP (a system DLL: the shipped
// code is what the tests run under Wine). Every request gets its own
// session, connection and request handles, which its body owns and closes:
// redirects never followed, keep-alive off, no decompression, the
// certificate checked by the system, the time-outs applied to connecting,
// sending, receiving the headers and each read, and the total time-out
// checked at each read. Blocking calls; run them in the pool for blocking
// work.
#include "manager/release_content/http/http_response.h"

namespace qz::content {

class WinHttpClient final : public HttpClient {
public:
    Result<HttpResponse, HttpFailure> get(const HttpRequest& request, const HttpTimeouts& timeouts) override;
};

// A WinHTTP or Winsock error code as a transport failure: 12002
// (ERROR_WINHTTP_TIMEOUT) and 10060 (WSAETIMEDOUT, Wine's time-out) are
// time-outs, everything else (certificate failures included) a network
// failure.
HttpFailure http_failure_of(unsigned long error);

}  // namespace qz::content
