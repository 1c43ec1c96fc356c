#pragma once
// The Wine test tree's web host (Wine has no WebView2): a loopback HTTP
// server inside the manager on 127.0.0.1, for Debian's Chromium that the
// test or the demo starts. A per-launch 256-bit secret enters through
// "/launch?k=<secret>", which sets an HttpOnly SameSite=Strict cookie;
// every request must carry it and name this server in Host, every command
// also its Origin and the bridge header. Replies and events go to the page
// on one event stream ("/__events"), so their order is the order sent, as
// with WebView2's messages. The launch URL is written to the file named by
// the environment variable QZ_MANAGER_LAUNCH_FILE; QZ_MANAGER_LOOPBACK_PORT
// names the port, any free one without it. Requests that name the host
// "release-media.localhost" are the release-media scheme's: answered by the
// `media` callback, guarded by the page's origin and the media tokens, not
// by the cookie (a browser reaches this server under that name through a
// host mapping).
// Owns the listening socket, the connections' sockets and their threads.
// Before <windows.h>, which web_host.h includes.
#include <winsock2.h>

#include "manager/web_host/web_host.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

namespace qz::manager {

class LoopbackHostStandin : public WebHost {
public:
    static constexpr size_t kMaxBodyBytes = 256 * 1024;
    struct Request;

    ~LoopbackHostStandin() override;

    bool start(HWND parent, const AssetStore& assets, WebHostCallbacks callbacks, std::string& error) override;
    void resize(const RECT&) override {}
    void post(const std::string& json) override;
    bool page_alive() const override { return pageAlive_.load(); }
    std::string page_origin() const override { return origin_; }
    void close() override;

private:
    void accept_loop();
    void serve(SOCKET s);
    // false: close the connection.
    bool answer(SOCKET s, const Request& request);
    void hold_event_stream(SOCKET s);
    // false: close the connection.
    bool serve_media(SOCKET s, const Request& request);
    bool send_all(SOCKET s, const std::string& bytes);
    bool authorised(const Request& request) const;

    const AssetStore* assets_ = nullptr;
    WebHostCallbacks callbacks_;
    SOCKET listener_ = INVALID_SOCKET;
    std::string origin_;  // "http://127.0.0.1:<port>"
    std::string host_;    // "127.0.0.1:<port>"
    std::string secret_;  // 64 hexadecimal digits
    std::string policy_;

    std::mutex streamMutex_;
    SOCKET stream_ = INVALID_SOCKET;  // the page's event stream
    uint64_t streamGeneration_ = 0;
    std::deque<std::string> queued_;  // sent while no stream was open
    std::atomic<bool> pageAlive_{false};
};

}  // namespace qz::manager
