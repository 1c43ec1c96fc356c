#pragma once
// The web host of window "main": where the page comes from and how its
// messages travel. Two implementations behind this one seam: WebView2 in
// the shipped tree, a loopback server for Debian's Chromium in the Wine
// test tree (which has no WebView2); the choice is made in one place,
// make_web_host. Every call and every callback happens on the UI thread.
#include "manager/core/asset_pack.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qz::manager {

// A request of the page to the release-media origin
// ("http://release-media.localhost/<rest>"), handed over as
// "release-media://localhost/<rest>", and its answer.
struct SchemeRequest {
    std::string method;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers;  // as received, repeated names kept
    bool hasBody = false;
};
struct SchemeResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // in this order
    std::string body;
};
// Answers once, from any thread.
using SchemeResponder = std::function<void(SchemeResponse)>;

struct WebHostCallbacks {
    // A message of the app's own page (JSON text).
    std::function<void(std::string)> message;
    // The page cannot run: the engine failed to start or its process ended.
    std::function<void(std::string)> failed;
    // Runs a task on the UI thread (the loopback host's threads use it).
    std::function<bool(std::function<void()>)> post_to_ui;
    // A release-media request of window "main"'s page; called on the UI
    // thread.
    std::function<void(SchemeRequest, SchemeResponder)> media;
};

class WebHost {
public:
    virtual ~WebHost() = default;

    // Starts loading the page into `parent`; false (and the text) when it
    // cannot start at all. The assets outlive the host.
    virtual bool start(HWND parent, const AssetStore& assets, WebHostCallbacks callbacks, std::string& error) = 0;
    // The page's place in the parent's client area.
    virtual void resize(const RECT& bounds) = 0;
    // Sends one message (JSON text) to the page; replies and events go in
    // the order sent.
    virtual void post(const std::string& json) = 0;
    // A page has sent a message since it was loaded and still runs.
    virtual bool page_alive() const = 0;
    // The origin of the manager's own pages (what their requests carry as
    // "Origin"); empty before start.
    virtual std::string page_origin() const = 0;
    virtual void close() = 0;
};

// Whether the web view runtime is there (start-up step 2).
bool web_runtime_available();

std::unique_ptr<WebHost> make_web_host();

}  // namespace qz::manager
