/*
 * Plays the page's side of the bridge over plain sockets. The constructor trades the launch URL
 * for a cookie and opens a long-lived event stream, which a reader thread turns into queued JSON
 * messages. Commands go out by POST on short connections of their own, while their replies come
 * back on the stream and are matched by id. The queue is shared between the reader and the calling
 * threads under mutex_, and arrived_ wakes those who wait.
 */
#include "manager/tests/page_client.h"

#include <ws2tcpip.h>

#include <chrono>

namespace qz::manager::test {
namespace {

SOCKET connect_to(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // No timeouts are set here: the event stream uses this socket as it is and may stay quiet for
    // long.
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// A request socket: a server that stops answering fails the call instead of
// hanging the test.
SOCKET connect_for_request(uint16_t port) {
    const SOCKET s = connect_to(port);
    if (s == INVALID_SOCKET) return s;
    const DWORD ms = 30000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
    return s;
}

bool send_all(SOCKET s, const std::string& bytes) {
    // send may take only part of the bytes, so the rest is offered again until all are gone.
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// Reads one answer with a Content-Length body (the server always sends one).
HttpAnswer read_answer(SOCKET s) {
    std::string data;
    char chunk[4096];
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        const int n = recv(s, chunk, sizeof(chunk), 0);
        // An answer cut off within its headers counts as none: status 0 and empty texts.
        if (n <= 0) return {};
        data.append(chunk, n);
    }
    HttpAnswer a;
    a.headers = data.substr(0, end);
    // In "HTTP/1.1 204 No Content" the first space is at 8, so the number is read from 9 and gives
    // 204.
    a.status = std::atoi(a.headers.c_str() + a.headers.find(' ') + 1);
    size_t length = 0;
    const size_t at = a.headers.find("Content-Length: ");
    if (at != std::string::npos) length = std::stoul(a.headers.substr(at + 16));
    // The last chunk may have run past the blank line, so the body starts with what is already
    // here.
    a.body = data.substr(end + 4);
    while (a.body.size() < length) {
        const int n = recv(s, chunk, sizeof(chunk), 0);
        if (n <= 0) break;
        a.body.append(chunk, n);
    }
    return a;
}

}  // namespace

PageClient::PageClient(const std::string& launchUrl) {
    WSADATA wsa;
    // Winsock must be started before raw() below opens the first socket.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    // http://127.0.0.1:<port>/launch?k=<secret>
    const size_t hostAt = launchUrl.find("//") + 2;
    const size_t pathAt = launchUrl.find('/', hostAt);
    host_ = launchUrl.substr(hostAt, pathAt - hostAt);
    port_ = static_cast<uint16_t>(std::stoi(host_.substr(host_.find(':') + 1)));
    secret_ = launchUrl.substr(launchUrl.find("k=") + 2);
    const HttpAnswer entered = raw("GET", launchUrl.substr(pathAt), "Host: " + host_ + "\r\n");
    const size_t cookieAt = entered.headers.find("Set-Cookie: ");
    // Each early return leaves cookie_ empty or streaming_ false, so connected() tells the test
    // that entering failed.
    if (entered.status != 302 || cookieAt == std::string::npos) return;
    const std::string line = entered.headers.substr(cookieAt + 12);
    cookie_ = line.substr(0, line.find(';'));

    stream_ = connect_to(port_);
    if (stream_ == INVALID_SOCKET ||
        !send_all(stream_, "GET /__events HTTP/1.1\r\nHost: " + host_ + "\r\nCookie: " + cookie_ + "\r\n\r\n"))
        return;
    // Read byte by byte to stop exactly at the blank line; a larger read could swallow the first
    // events, which belong to the reader thread.
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(stream_, &c, 1, 0) == 1) head.push_back(c);
    streaming_ = head.rfind("HTTP/1.1 200", 0) == 0;
    if (streaming_) reader_ = std::thread([this] { read_stream(stream_); });
}

PageClient::~PageClient() {
    if (stream_ != INVALID_SOCKET) {
        // Shutting the socket down ends the reader's blocked recv; without that the join below
        // could wait forever.
        shutdown(stream_, SD_BOTH);
        closesocket(stream_);
    }
    if (reader_.joinable()) reader_.join();
}

void PageClient::read_stream(SOCKET s) {
    std::string data;
    char chunk[4096];
    for (;;) {
        const int n = recv(s, chunk, sizeof(chunk), 0);
        if (n <= 0) return;
        data.append(chunk, n);
        size_t end;
        // A chunk may hold several events or part of one. Whole ones are taken out, and the
        // remainder waits in data for the next chunk.
        while ((end = data.find("\n\n")) != std::string::npos) {
            const std::string event = data.substr(0, end);
            data.erase(0, end + 2);
            if (event.rfind("data: ", 0) != 0) continue;
            const std::lock_guard lock(mutex_);
            messages_.push_back(Json::parse(event.substr(6), nullptr, false));
            arrived_.notify_all();
        }
    }
}

std::optional<Json> PageClient::next_message(DWORD ms, const std::function<bool(const Json&)>& wanted) {
    std::unique_lock lock(mutex_);
    // One fixed deadline for the whole call, so unwanted messages that wake it do not prolong the
    // wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (auto it = messages_.begin(); it != messages_.end(); ++it) {
            // Messages not wanted stay queued: an event that arrives during invoke is still there
            // for a later wait_event.
            if (!wanted(*it)) continue;
            // Copied first, because erase destroys the element.
            Json m = *it;
            messages_.erase(it);
            return m;
        }
        if (arrived_.wait_until(lock, until) == std::cv_status::timeout) return std::nullopt;
    }
}

std::optional<Json> PageClient::invoke(const std::string& command, const Json& args, DWORD ms) {
    // A new id for each call keeps a late reply to an earlier, timed-out call from being taken for
    // this one.
    const uint64_t id = nextId_++;
    const std::string body = Json{{"kind", "invoke"}, {"id", id}, {"cmd", command}, {"args", args}}.dump();
    const HttpAnswer posted = raw("POST", "/__cmd",
                                  "Host: " + host_ + "\r\nOrigin: http://" + host_ + "\r\nCookie: " + cookie_ +
                                      "\r\nX-QZ-Bridge: 1\r\nContent-Type: application/json\r\n",
                                  body);
    // 204 only means the command was accepted. A refused command gives no value at once, a missing
    // reply only after ms.
    if (posted.status != 204) return std::nullopt;
    return next_message(ms, [id](const Json& m) { return m.value("kind", "") == "reply" && m.value("id", 0u) == id; });
}

bool PageClient::wait_event(const std::string& name, DWORD ms) {
    // Takes the event from the queue, so one that came before this call counts, and a second call
    // needs another event.
    return next_message(ms,
                        [&](const Json& m) { return m.value("kind", "") == "event" && m.value("name", "") == name; })
        .has_value();
}

HttpAnswer PageClient::raw(const std::string& method, const std::string& target, const std::string& headers,
                           const std::string& body) {
    const SOCKET s = connect_for_request(port_);
    if (s == INVALID_SOCKET) return {};
    // The caller's headers must each end with a line break, since Content-Length follows them
    // directly.
    const std::string request = method + " " + target + " HTTP/1.1\r\n" + headers +
                                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                body;
    HttpAnswer answer = send_all(s, request) ? read_answer(s) : HttpAnswer{};
    closesocket(s);
    return answer;
}

}  // namespace qz::manager::test
