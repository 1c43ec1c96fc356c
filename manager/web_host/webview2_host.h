#pragma once
// The shipped web host: a WebView2 controller in window "main". The loader
// DLL is loaded at run time and reached through the project's own
// declarations. The app's origin "http://qzvcam-manager.localhost" is
// served from the embedded assets, with the content security policy on
// every response; messages count only from that origin; navigations off it
// and new windows are refused, permissions denied, developer tools, context
// menus and host objects off. The user data folder is
// %LOCALAPPDATA%\<identifier>\webview (beside the executable is not
// writable under Program Files). Requests of the page to
// "http://release-media.localhost/" go to the `media` callback as
// "release-media://localhost/" requests and are answered through a
// deferral, on the UI thread, once the callback has answered.
// Owns the loader module, the environment, the controller and the WebView.
#include "manager/web_host/web_host.h"
#include "manager/web_host/webview2_abi.h"

#include "channel/win32/win_handle.h"

#include <wrl/client.h>

namespace qz::manager {

inline constexpr wchar_t kAppOrigin[] = L"http://qzvcam-manager.localhost";

// Start-up step 2: a failed query, a null or an empty version all mean no
// runtime.
bool webview2_runtime_available();

class WebView2Host : public WebHost {
public:
    ~WebView2Host() override;

    bool start(HWND parent, const AssetStore& assets, WebHostCallbacks callbacks, std::string& error) override;
    void resize(const RECT& bounds) override;
    void post(const std::string& json) override;
    bool page_alive() const override { return pageAlive_; }
    std::string page_origin() const override;
    void close() override;

private:
    HRESULT on_environment(HRESULT result, webview2::ICoreWebView2Environment* environment);
    HRESULT on_controller(HRESULT result, webview2::ICoreWebView2Controller* controller);
    HRESULT lock_down_settings();
    HRESULT add_event_handlers();
    struct ResourceRequest;
    HRESULT serve_asset(webview2::ICoreWebView2WebResourceRequestedEventArgs* args, const ResourceRequest& request);
    HRESULT serve_media(webview2::ICoreWebView2WebResourceRequestedEventArgs* args, const ResourceRequest& request);
    void fail(const std::string& text);

    HWND parent_ = nullptr;
    const AssetStore* assets_ = nullptr;
    WebHostCallbacks callbacks_;
    UniqueModule loader_;
    Microsoft::WRL::ComPtr<webview2::ICoreWebView2Environment> environment_;
    Microsoft::WRL::ComPtr<webview2::ICoreWebView2Controller> controller_;
    Microsoft::WRL::ComPtr<webview2::ICoreWebView2> webview_;
    RECT bounds_{};
    bool pageAlive_ = false;
};

}  // namespace qz::manager
