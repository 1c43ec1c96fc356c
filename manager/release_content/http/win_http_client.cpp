#include "manager/release_content/http/win_http_client.h"

#include "manager/release_content/http/http_headers.h"
#include "manager/release_content/http/https_url.h"
#include "manager/release_content/http/winhttp_handle.h"

#include <chrono>
#include <string>
#include <vector>

namespace qz::content {

namespace {

constexpr unsigned long kWsaTimedOut = 10060;

std::wstring wide_ascii(std::string_view text) { return std::wstring(text.begin(), text.end()); }

DWORD millis(std::chrono::milliseconds ms) {
    const auto count = ms.count();
    return count <= 0 ? 1 : count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(count);
}

HttpFailure last_failure() { return http_failure_of(GetLastError()); }

bool set_dword(HINTERNET h, DWORD option, DWORD value) {
    return WinHttpSetOption(h, option, &value, sizeof(value)) != FALSE;
}

class WinHttpBody final : public HttpBody {
public:
    WinHttpBody(UniqueInternet session, UniqueInternet connection, UniqueInternet request,
                std::chrono::steady_clock::time_point deadline)
        : session_(std::move(session)),
          connection_(std::move(connection)),
          request_(std::move(request)),
          deadline_(deadline) {}

    BodyRead read(char* buffer, size_t capacity) override {
        if (std::chrono::steady_clock::now() >= deadline_) return {0, HttpFailure::Timeout};
        DWORD got = 0;
        const DWORD want = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
        if (!WinHttpReadData(request_.get(), buffer, want, &got)) return {0, last_failure()};
        return {got, std::nullopt};
    }

private:
    // Closed in reverse: the request, its connection, the session.
    UniqueInternet session_;
    UniqueInternet connection_;
    UniqueInternet request_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

HttpFailure http_failure_of(unsigned long error) {
    return error == ERROR_WINHTTP_TIMEOUT || error == kWsaTimedOut ? HttpFailure::Timeout : HttpFailure::Network;
}

Result<HttpResponse, HttpFailure> WinHttpClient::get(const HttpRequest& request, const HttpTimeouts& timeouts) {
    const auto deadline = std::chrono::steady_clock::now() + timeouts.total;
    const auto url = parse_https_url(request.url);
    if (!url) return HttpFailure::Unavailable;

    // No agent: the request carries no header of the client's own beyond
    // the two below.
    UniqueInternet session(
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        session.reset(
            WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return HttpFailure::Unavailable;
    const DWORD connect = millis(timeouts.connect), read = millis(timeouts.read);
    if (!WinHttpSetTimeouts(session.get(), static_cast<int>(connect), static_cast<int>(connect), static_cast<int>(read),
                            static_cast<int>(read)))
        return HttpFailure::Unavailable;
    if (!set_dword(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS,
                   WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3) &&
        !set_dword(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2))
        return HttpFailure::Unavailable;

    UniqueInternet connection(WinHttpConnect(session.get(), wide_ascii(url->host).c_str(), url->port, 0));
    if (!connection) return last_failure();
    UniqueInternet handle(WinHttpOpenRequest(connection.get(), L"GET", wide_ascii(url->path).c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!handle) return last_failure();
    // Without the policy WinHTTP follows redirects; without the response
    // time-out the wait for the status line is not bounded.
    if (!set_dword(handle.get(), WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER) ||
        !set_dword(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_KEEP_ALIVE) ||
        !set_dword(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, read))
        return HttpFailure::Unavailable;
    const std::wstring headers = L"Accept-Encoding: identity\r\nAccept: " + wide_ascii(request.accept);
    if (!WinHttpAddRequestHeaders(handle.get(), headers.c_str(), static_cast<DWORD>(-1L),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        return HttpFailure::Unavailable;
    if (!WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return last_failure();
    if (!WinHttpReceiveResponse(handle.get(), nullptr)) return last_failure();

    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return HttpFailure::Network;
    DWORD bytes = 0;
    WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return HttpFailure::Network;
    std::vector<wchar_t> raw(bytes / sizeof(wchar_t) + 1);
    if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                             &bytes, WINHTTP_NO_HEADER_INDEX))
        return HttpFailure::Network;

    HttpResponse response;
    response.status = static_cast<int>(status);
    response.headers =
        parse_raw_headers(std::u16string_view(reinterpret_cast<const char16_t*>(raw.data()), bytes / sizeof(wchar_t)));
    response.body =
        std::make_unique<WinHttpBody>(std::move(session), std::move(connection), std::move(handle), deadline);
    return response;
}

}  // namespace qz::content
