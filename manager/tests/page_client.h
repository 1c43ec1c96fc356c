#pragma once
// A scripted page for the loopback web host: enters with the launch URL's
// secret, holds the event stream and sends bridge messages as the front
// end does, so a test can be the page without a browser. Also sends raw
// requests, to show what the server refuses.
#include <winsock2.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace qz::manager::test {

using Json = nlohmann::json;

struct HttpAnswer {
    int status = 0;
    std::string headers;
    std::string body;
};

class PageClient {
public:
    explicit PageClient(const std::string& launchUrl);
    ~PageClient();
    PageClient(const PageClient&) = delete;
    PageClient& operator=(const PageClient&) = delete;

    // Entered (cookie set) and holding the event stream.
    bool connected() const { return !cookie_.empty() && streaming_; }

    // Invokes a command; the reply message ({"kind":"reply",...}), or none
    // within `ms`.
    std::optional<Json> invoke(const std::string& command, const Json& args = Json::object(), DWORD ms = 30000);
    // Waits for an event of that name.
    bool wait_event(const std::string& name, DWORD ms = 10000);

    // One request on its own connection; `headers` are sent as given.
    HttpAnswer raw(const std::string& method, const std::string& target, const std::string& headers,
                   const std::string& body = {});

    std::string host() const { return host_; }
    std::string cookie() const { return cookie_; }
    std::string secret() const { return secret_; }

private:
    void read_stream(SOCKET s);
    std::optional<Json> next_message(DWORD ms, const std::function<bool(const Json&)>& wanted);

    std::string host_;
    uint16_t port_ = 0;
    std::string secret_;
    std::string cookie_;
    SOCKET stream_ = INVALID_SOCKET;
    bool streaming_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Json> messages_;
    std::atomic<uint64_t> nextId_{1};
};

}  // namespace qz::manager::test
