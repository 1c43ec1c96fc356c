#include "manager/web_host/loopback_host_standin.h"

#include "manager/core/content_policy.h"

#include <bcrypt.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace qz::manager {

struct LoopbackHostStandin::Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;              // names in lower case, the last of repeated ones
    std::vector<std::pair<std::string, std::string>> lines;  // every header line as received
    std::string body;

    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

namespace {

constexpr size_t kMaxHeaderBytes = 16 * 1024;
constexpr char kCookieName[] = "qz_session";
// The release-media origin's host: the page's media elements reach this
// server under it through a host mapping of the browser.
constexpr char kReleaseMediaHost[] = "release-media.localhost";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool same_secret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned diff = 0;
    for (size_t k = 0; k < a.size(); ++k) diff |= static_cast<unsigned char>(a[k] ^ b[k]);
    return diff == 0;
}

std::string status_line(int code) {
    switch (code) {
        case 200: return "HTTP/1.1 200 OK\r\n";
        case 204: return "HTTP/1.1 204 No Content\r\n";
        case 206: return "HTTP/1.1 206 Partial Content\r\n";
        case 302: return "HTTP/1.1 302 Found\r\n";
        case 403: return "HTTP/1.1 403 Forbidden\r\n";
        case 404: return "HTTP/1.1 404 Not Found\r\n";
        case 405: return "HTTP/1.1 405 Method Not Allowed\r\n";
        case 410: return "HTTP/1.1 410 Gone\r\n";
        case 413: return "HTTP/1.1 413 Payload Too Large\r\n";
        case 416: return "HTTP/1.1 416 Range Not Satisfiable\r\n";
        case 503: return "HTTP/1.1 503 Service Unavailable\r\n";
        default: return "HTTP/1.1 400 Bad Request\r\n";
    }
}

// Reads one request; false when the connection ended or broke the rules
// (`refusal` then holds the status to answer, 0 for none).
bool read_request(SOCKET s, std::string& pending, LoopbackHostStandin::Request& r, int& refusal) {
    refusal = 0;
    size_t end;
    char chunk[4096];
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        if (pending.size() > kMaxHeaderBytes) {
            refusal = 400;
            return false;
        }
        const int n = recv(s, chunk, sizeof(chunk), 0);
        if (n <= 0) return false;
        pending.append(chunk, n);
    }
    const std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) {
        refusal = 400;
        return false;
    }
    r = {};
    r.method = first.substr(0, sp1);
    r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        r.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        r.lines.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    const std::string length = r.header("content-length");
    size_t bytes = 0;
    if (!length.empty()) {
        if (length.find_first_not_of("0123456789") != std::string::npos || length.size() > 9) {
            refusal = 400;
            return false;
        }
        bytes = std::stoul(length);
    }
    if (bytes > LoopbackHostStandin::kMaxBodyBytes) {
        refusal = 413;
        return false;
    }
    while (pending.size() < bytes) {
        const int n = recv(s, chunk, sizeof(chunk), 0);
        if (n <= 0) return false;
        pending.append(chunk, n);
    }
    r.body = pending.substr(0, bytes);
    pending.erase(0, bytes);
    return true;
}

std::string random_hex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    BCryptGenRandom(nullptr, raw.data(), static_cast<ULONG>(raw.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    std::string hex;
    char two[3];
    for (const unsigned char b : raw) {
        std::snprintf(two, sizeof(two), "%02x", b);
        hex += two;
    }
    return hex;
}

// The port the test asks for in QZ_MANAGER_LOOPBACK_PORT (a restarted
// manager then keeps the page's origin, and with it its local storage), or
// 0 for any free one.
u_short requested_port() {
    wchar_t text[8];
    const DWORD n = GetEnvironmentVariableW(L"QZ_MANAGER_LOOPBACK_PORT", text, ARRAYSIZE(text));
    if (n == 0 || n >= ARRAYSIZE(text)) return 0;
    unsigned long port = 0;
    for (DWORD k = 0; k < n; ++k) {
        if (text[k] < L'0' || text[k] > L'9') return 0;
        port = port * 10 + (text[k] - L'0');
    }
    return port <= 65535 ? static_cast<u_short>(port) : 0;
}

bool write_launch_file(const std::string& url) {
    std::vector<wchar_t> path(32768);
    const DWORD n = GetEnvironmentVariableW(L"QZ_MANAGER_LAUNCH_FILE", path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return true;  // nobody asked for it
    const std::wstring target(path.data(), n);
    const std::wstring partial = target + L".partial";
    HANDLE f = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(f, url.data(), static_cast<DWORD>(url.size()), &written, nullptr) && written == url.size();
    CloseHandle(f);
    return ok && MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

LoopbackHostStandin::~LoopbackHostStandin() { close(); }

bool LoopbackHostStandin::start(HWND, const AssetStore& assets, WebHostCallbacks callbacks, std::string& error) {
    assets_ = &assets;
    callbacks_ = std::move(callbacks);
    policy_ = content_security_policy(CommandChannel::SameOrigin);
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        error = "Winsock unavailable";
        return false;
    }
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(requested_port());
    // The previous manager's connections on that port may linger (TIME_WAIT).
    const BOOL reuse = TRUE;
    if (listener_ != INVALID_SOCKET && address.sin_port != 0)
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
    int size = sizeof(address);
    if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, SOMAXCONN) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        error = "loopback server: " + std::to_string(WSAGetLastError());
        return false;
    }
    host_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    origin_ = "http://" + host_;
    secret_ = random_hex(32);
    std::thread([this] { accept_loop(); }).detach();
    if (!write_launch_file(origin_ + "/launch?k=" + secret_)) {
        error = "launch file cannot be written";
        return false;
    }
    return true;
}

void LoopbackHostStandin::close() {
    if (listener_ != INVALID_SOCKET) closesocket(std::exchange(listener_, INVALID_SOCKET));
    const std::lock_guard lock(streamMutex_);
    if (stream_ != INVALID_SOCKET) closesocket(std::exchange(stream_, INVALID_SOCKET));
}

void LoopbackHostStandin::accept_loop() {
    for (;;) {
        const SOCKET s = accept(listener_, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        std::thread([this, s] { serve(s); }).detach();
    }
}

void LoopbackHostStandin::serve(SOCKET s) {
    std::string pending;
    Request request;
    int refusal = 0;
    while (read_request(s, pending, request, refusal)) {
        if (!answer(s, request) || lower(request.header("connection")) == "close") break;
    }
    if (refusal) send_all(s, status_line(refusal) + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    closesocket(s);
}

bool LoopbackHostStandin::send_all(SOCKET s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool LoopbackHostStandin::authorised(const Request& request) const {
    const std::string cookies = request.header("cookie");
    const std::string key = std::string(kCookieName) + "=";
    for (size_t at = 0; at < cookies.size();) {
        const size_t end = cookies.find(';', at);
        const std::string item = trim(cookies.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (item.rfind(key, 0) == 0 && same_secret(item.substr(key.size()), secret_)) return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

bool LoopbackHostStandin::answer(SOCKET s, const Request& r) {
    const std::string common =
        "Content-Security-Policy: " + policy_ + "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n";
    auto reply = [&](int code, const std::string& headers = {}, const std::string& body = {}) {
        return send_all(s, status_line(code) + common + headers + "Content-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n" + (r.method == "HEAD" ? std::string() : body));
    };
    // A refusal ends the connection.
    auto refuse = [&](int code) {
        reply(code, "Connection: close\r\n");
        return false;
    };
    // The release-media route: no cookie (the page's origin and the media
    // tokens guard it, as under WebView2).
    if (r.header("host") == kReleaseMediaHost) return serve_media(s, r);
    // Only this server's own name: a page elsewhere rebinding a name to
    // 127.0.0.1 gets nothing.
    if (r.header("host") != host_) return refuse(403);

    const std::string path = r.target.substr(0, r.target.find('?'));
    if (path == "/launch" && r.method == "GET") {
        const std::string prefix = "/launch?k=";
        if (r.target.rfind(prefix, 0) != 0 || !same_secret(r.target.substr(prefix.size()), secret_)) return refuse(403);
        return reply(302, "Location: /index.html\r\nSet-Cookie: " + std::string(kCookieName) + "=" + secret_ +
                              "; HttpOnly; SameSite=Strict; Path=/\r\n");
    }
    if (!authorised(r)) return refuse(403);

    if (path == "/__cmd") {
        if (r.method != "POST") return reply(405);
        if (r.header("origin") != origin_ || r.header("x-qz-bridge") != "1") return refuse(403);
        pageAlive_ = true;
        if (!callbacks_.post_to_ui([this, body = r.body] { callbacks_.message(body); })) return reply(403);
        return reply(204);
    }
    if (path == "/__events") {
        if (r.method != "GET") return reply(405);
        if (!send_all(s, status_line(200) + common + "Content-Type: text/event-stream\r\n\r\n")) return false;
        hold_event_stream(s);
        return false;
    }
    if (r.method != "GET" && r.method != "HEAD") return reply(405);
    const Asset* asset = assets_->find(path == "/" ? "/index.html" : path);
    if (!asset) return reply(404);
    return reply(200, "Content-Type: " + asset->mime + "\r\n", asset->body);
}

bool LoopbackHostStandin::serve_media(SOCKET s, const Request& r) {
    SchemeRequest request{r.method, "release-media://localhost" + r.target, r.lines, !r.body.empty()};
    auto answered = std::make_shared<std::promise<SchemeResponse>>();
    std::future<SchemeResponse> answer = answered->get_future();
    const bool posted = callbacks_.media && callbacks_.post_to_ui([this, request, answered] {
        callbacks_.media(request, [answered](SchemeResponse response) { answered->set_value(std::move(response)); });
    });
    if (!posted) {
        send_all(s, status_line(503) + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    const SchemeResponse response = answer.get();
    std::string head = status_line(response.status);
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    return send_all(s, head + "\r\n" + (r.method == "HEAD" ? std::string() : response.body));
}

void LoopbackHostStandin::hold_event_stream(SOCKET s) {
    uint64_t generation;
    {
        const std::lock_guard lock(streamMutex_);
        if (stream_ != INVALID_SOCKET) shutdown(stream_, SD_BOTH);
        stream_ = s;
        generation = ++streamGeneration_;
        while (!queued_.empty()) {
            send_all(s, "data: " + queued_.front() + "\n\n");
            queued_.pop_front();
        }
    }
    // The page sends nothing on this connection: a read returns when it
    // closes.
    char sink[256];
    while (recv(s, sink, sizeof(sink), 0) > 0) {
    }
    const std::lock_guard lock(streamMutex_);
    if (streamGeneration_ == generation) {
        stream_ = INVALID_SOCKET;
        pageAlive_ = false;
    }
}

void LoopbackHostStandin::post(const std::string& json) {
    const std::lock_guard lock(streamMutex_);
    if (stream_ == INVALID_SOCKET || !send_all(stream_, "data: " + json + "\n\n")) queued_.push_back(json);
}

}  // namespace qz::manager
