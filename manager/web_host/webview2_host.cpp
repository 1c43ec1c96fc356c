/*
 * Runs the manager's page inside a WebView2 control and serves its requests from memory, with no
 * server behind the app's origin. Start-up is a chain of callbacks: start() asks the loader for an
 * environment, on_environment() asks that for a controller, and on_controller() applies the
 * settings, registers the events and navigates. From then on the resource handler answers the
 * page's requests from the asset store or through the media callback, while messages travel
 * through post() and callbacks_.message. pageAlive_ follows the page: set by a message from the
 * app's origin, cleared by a new load, a failure or close().
 */
#include "manager/web_host/webview2_host.h"

#include "manager/core/app_identity.h"
#include "manager/core/bridge_message.h"
#include "manager/core/content_policy.h"
#include "manager/web_host/dropped_files.h"
#include "manager/web_host/webview2_handler.h"
#include "manager/core/wide_text.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace qz::manager {

using Microsoft::WRL::ComPtr;
using namespace webview2;

namespace {

constexpr wchar_t kLoaderDll[] = L"WebView2Loader.dll";

// The search is limited to the application's own directory, so a DLL of the same name in the
// current directory or on PATH is not picked up. Both callers test the result before they look up
// an export.
UniqueModule load_loader() {
    return UniqueModule(LoadLibraryExW(kLoaderDll, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR));
}

// Returns an empty string when the known folder cannot be found; start() then passes null and the
// runtime chooses its default folder.
std::wstring user_data_folder() {
    PWSTR base = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base))) return {};
    const UniqueCoTaskMem<wchar_t> owned(base);
    std::wstring folder = std::wstring(base) + L"\\" + kAppIdentifier + L"\\webview";
    // The error_code overload does not throw. A folder that could not be made is still returned,
    // and the runtime has to cope with the path.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// Takes ownership of a string the runtime allocated: the text is copied into the result before
// `owned` frees it. Null gives an empty string, so callers may pass an out-parameter that a failed
// call left at null.
std::wstring take(LPWSTR text) {
    const UniqueCoTaskMem<wchar_t> owned(text);
    return text ? std::wstring(text) : std::wstring();
}

// compare() clamps to the length of the URI, so one shorter than the prefix is simply unequal. The
// comparison is case-sensitive.
bool has_prefix(const std::wstring& uri, const std::wstring& prefix) {
    return uri.compare(0, prefix.size(), prefix) == 0;
}

// The slash ends the host name. Without it, a longer host that merely begins with the app's, such
// as the same name with .x appended, would pass as the app's origin.
bool on_app_origin(const std::wstring& uri) { return has_prefix(uri, std::wstring(kAppOrigin) + L"/"); }

std::wstring media_origin_prefix() { return widen(kReleaseMediaOrigin) + L"/"; }

// Every value of a request header, repeated ones included.
void append_header_values(ICoreWebView2HttpRequestHeaders* headers, const wchar_t* name,
                          std::vector<std::pair<std::string, std::string>>& out) {
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> values;
    if (FAILED(headers->GetHeaders(name, values.ReleaseAndGetAddressOf())) || !values) return;
    BOOL has = FALSE;
    // `has` starts as FALSE, so the loop does not run if the first query fails without writing it;
    // MoveNext refreshes it for each later round.
    for (values->get_HasCurrentHeader(&has); has; values->MoveNext(&has)) {
        LPWSTR key = nullptr, value = nullptr;
        if (FAILED(values->GetCurrentHeader(&key, &value))) break;
        const std::wstring k = take(key), v = take(value);
        out.emplace_back(narrow(k), narrow(v));
    }
}

// A stream can be there and still be empty, so one byte is read to find out. That moves the
// stream's position, which is why the result is kept only as a flag and the body is not read
// afterwards.
bool has_body(ICoreWebView2WebResourceRequest* request) {
    ComPtr<IStream> content;
    if (FAILED(request->get_Content(content.ReleaseAndGetAddressOf())) || !content) return false;
    char probe = 0;
    ULONG got = 0;
    return SUCCEEDED(content->Read(&probe, 1, &got)) && got > 0;
}

// Covers the statuses that have a phrase here; for others the number is sent with an empty phrase.
const wchar_t* reason_of(int status) {
    switch (status) {
        case 200: return L"OK";
        case 206: return L"Partial Content";
        case 403: return L"Forbidden";
        case 410: return L"Gone";
        case 416: return L"Range Not Satisfiable";
        case 503: return L"Service Unavailable";
        default: return L"";
    }
}

// I, A and B are named by the caller because they cannot be deduced from a lambda; only F is. The
// lambda becomes the std::function that Invoke forwards to.
template <class I, class A, class B, class F>
ComPtr<Handler<I, A, B>> handler(F&& fn) {
    return Handler<I, A, B>::create(typename Handler<I, A, B>::Fn(std::forward<F>(fn)));
}

}  // namespace

// A request of the page: the runtime's object, its URI and its method.
struct WebView2Host::ResourceRequest {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    std::wstring uri;
    std::wstring method;
};

// The loader DLL alone does not prove that a runtime is installed, so its version is asked for and
// an empty answer counts as no.
bool webview2_runtime_available() {
    const UniqueModule loader = load_loader();
    if (!loader) return false;
    // The cast goes through void* because a direct one between unrelated function types draws a
    // compiler warning.
    const auto query = reinterpret_cast<GetBrowserVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(loader.get(), "GetAvailableCoreWebView2BrowserVersionString")));
    if (!query) return false;
    LPWSTR version = nullptr;
    const HRESULT hr = query(nullptr, &version);
    // Taken before the HRESULT is tested, so the string is freed on both outcomes.
    const std::wstring text = take(version);
    return SUCCEEDED(hr) && !text.empty();
}

WebView2Host::~WebView2Host() { close(); }

// True means only that creation is under way. Failures after that reach the caller through
// callbacks_.failed.
bool WebView2Host::start(HWND parent, const AssetStore& assets, WebHostCallbacks callbacks, std::string& error) {
    // The members are filled before create() is called, since the completion callback reads
    // parent_ and may report through callbacks_.
    parent_ = parent;
    assets_ = &assets;
    callbacks_ = std::move(callbacks);
    // Held in a member, not a local, because the environment is completed after this function has
    // returned.
    loader_ = load_loader();
    const auto create = loader_ ? reinterpret_cast<CreateEnvironmentWithOptionsFn>(reinterpret_cast<void*>(
                                      GetProcAddress(loader_.get(), "CreateCoreWebView2EnvironmentWithOptions")))
                                : nullptr;
    if (!create) {
        error = "WebView2 loader unavailable";
        return false;
    }
    const std::wstring folder = user_data_folder();
    auto done = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
        [this](HRESULT hr, ICoreWebView2Environment* environment) { return on_environment(hr, environment); });
    const HRESULT hr = create(nullptr, folder.empty() ? nullptr : folder.c_str(), nullptr, done.Get());
    if (FAILED(hr)) {
        // The code appears as a signed decimal: E_FAIL, 0x80004005, reads -2147467259.
        error = "WebView2 environment: " + std::to_string(hr);
        return false;
    }
    return true;
}

// The flag is cleared first, so a callback that asks page_alive() already gets false.
void WebView2Host::fail(const std::string& text) {
    pageAlive_ = false;
    if (callbacks_.failed) callbacks_.failed(text);
}

// Failures go to fail() and the runtime still gets S_OK, as the handler itself has done its work.
HRESULT WebView2Host::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
        fail("WebView2 environment failed");
        return S_OK;
    }
    environment_ = environment;
    auto done = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
        [this](HRESULT hr, ICoreWebView2Controller* controller) { return on_controller(hr, controller); });
    if (FAILED(environment_->CreateCoreWebView2Controller(parent_, done.Get()))) fail("WebView2 controller failed");
    return S_OK;
}

HRESULT WebView2Host::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
        fail("WebView2 controller failed");
        return S_OK;
    }
    controller_ = controller;
    // The order matters: settings and handlers must be in place before Navigate, because
    // index.html itself is delivered by the resource handler. If one step fails, nothing is
    // loaded.
    if (FAILED(controller_->get_CoreWebView2(webview_.ReleaseAndGetAddressOf())) || !webview_ ||
        FAILED(lock_down_settings()) || FAILED(add_event_handlers())) {
        fail("WebView2 set-up failed");
        return S_OK;
    }
    // bounds_ holds the last resize(), which may have come before there was a controller to apply
    // it to.
    controller_->put_Bounds(bounds_);
    controller_->put_IsVisible(TRUE);
    webview_->Navigate((std::wstring(kAppOrigin) + L"/index.html").c_str());
    return S_OK;
}

HRESULT WebView2Host::lock_down_settings() {
    ComPtr<ICoreWebView2Settings> settings;
    HRESULT hr = webview_->get_Settings(settings.ReleaseAndGetAddressOf());
    // Success with a null pointer must not come back as S_OK, so it is turned into E_POINTER.
    if (FAILED(hr) || !settings) return FAILED(hr) ? hr : E_POINTER;
    // The braced list is evaluated in full, left to right, before the loop looks at it. If the
    // third call fails, the other six still run and the third's code is returned.
    for (const HRESULT step :
         {settings->put_IsScriptEnabled(TRUE), settings->put_IsWebMessageEnabled(TRUE),
          settings->put_AreDevToolsEnabled(FALSE), settings->put_AreDefaultContextMenusEnabled(FALSE),
          settings->put_AreHostObjectsAllowed(FALSE), settings->put_IsStatusBarEnabled(FALSE),
          settings->put_IsZoomControlEnabled(FALSE), settings->put_AreDefaultScriptDialogsEnabled(FALSE),
          settings->put_IsBuiltInErrorPageEnabled(FALSE)})
        if (FAILED(step)) return step;
    return S_OK;
}

HRESULT WebView2Host::add_event_handlers() {
    // One token is overwritten by each registration; that suffices because no handler is removed
    // singly.
    Token token{};
    auto navigation =
        handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                // If the URI could not be read, take() yields an empty string, which is not on the
                // app's origin, so the navigation is cancelled.
                if (!on_app_origin(take(uri))) return args->put_Cancel(TRUE);
                pageAlive_ = false;  // a new load: alive again with its first message
                return S_OK;
            });
    auto frames =
        handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return args->put_Cancel(TRUE); });
    auto windows =
        handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
    auto permissions = handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                               ICoreWebView2PermissionRequestedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            return args->put_State(kPermissionDeny);
        });
    auto failures =
        handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                // The starting value decides the case where the kind cannot be read: it then
                // counts as the gravest one.
                ProcessFailedKind kind = kBrowserProcessExited;
                args->get_ProcessFailedKind(&kind);
                // An unresponsive page may recover, so neither its state nor the flag is touched.
                if (kind == kRenderProcessUnresponsive) return S_OK;
                pageAlive_ = false;
                // Without the browser process the webview is unusable, so this is final. A lost
                // render process is replaced by reloading, and the page counts as alive again with
                // its next message.
                if (kind == kBrowserProcessExited)
                    fail("WebView2 browser process exited");
                else if (kind == kRenderProcessExited)
                    webview_->Reload();
                return S_OK;
            });
    auto messages =
        handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                LPWSTR source = nullptr, json = nullptr;
                // The origin is checked before the flag is set, so a message from elsewhere
                // neither reaches the app nor marks the page as alive.
                if (FAILED(args->get_Source(&source)) || !on_app_origin(take(source))) return S_OK;
                pageAlive_ = true;
                // Files posted with a drop: their paths go back to the page.
                if (const auto paths = dropped_paths(args)) {
                    post(event_message(kFilesDroppedEvent, Json{{"paths", *paths}}));
                    return S_OK;
                }
                if (FAILED(args->get_WebMessageAsJson(&json))) return S_OK;
                if (callbacks_.message) callbacks_.message(narrow(take(json)));
                return S_OK;
            });
    auto resources = handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2WebResourceRequestedEventArgs*>(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ResourceRequest request;
            LPWSTR uri = nullptr, method = nullptr;
            if (FAILED(args->get_Request(request.request.ReleaseAndGetAddressOf())) ||
                FAILED(request.request->get_Uri(&uri)))
                return S_OK;
            request.uri = take(uri);
            request.request->get_Method(&method);
            request.method = take(method);
            // The media prefix is tested first; whatever is left goes to serve_asset(), which
            // answers 404 for what it does not know.
            return has_prefix(request.uri, media_origin_prefix()) ? serve_media(args, request)
                                                                  : serve_asset(args, request);
        });

    // As with the settings, all the calls are made before the first failure is returned. The two
    // filters are what makes the resource event fire for the app's and the media origin.
    for (const HRESULT step :
         {webview_->add_NavigationStarting(navigation.Get(), &token),
          webview_->add_FrameNavigationStarting(frames.Get(), &token),
          webview_->add_NewWindowRequested(windows.Get(), &token),
          webview_->add_PermissionRequested(permissions.Get(), &token),
          webview_->add_ProcessFailed(failures.Get(), &token), webview_->add_WebMessageReceived(messages.Get(), &token),
          webview_->add_WebResourceRequested(resources.Get(), &token),
          webview_->AddWebResourceRequestedFilter((std::wstring(kAppOrigin) + L"/*").c_str(), kWebResourceContextAll),
          webview_->AddWebResourceRequestedFilter((media_origin_prefix() + L"*").c_str(), kWebResourceContextAll)})
        if (FAILED(step)) return step;
    return S_OK;
}

HRESULT WebView2Host::serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args, const ResourceRequest& request) {
    const std::wstring& target = request.uri;
    const std::wstring& verb = request.method;
    std::wstring path = on_app_origin(target) ? target.substr(wcslen(kAppOrigin)) : std::wstring();
    // Query and fragment are cut off: /a.js?v=1 is looked up as /a.js. With neither, find_first_of
    // gives npos and the path stays whole. A URI off the app's origin leaves the path empty and
    // ends as 404.
    path = path.substr(0, path.find_first_of(L"?#"));
    const Asset* asset = path.empty() ? nullptr : assets_->find(narrow(path == L"/" ? L"/index.html" : path));

    // Built before the lookup, so the 404 answer carries the policy too.
    std::wstring headers = L"Content-Security-Policy: " + widen(content_security_policy(CommandChannel::WebMessages)) +
                           L"\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store";
    int status = 404;
    const wchar_t* reason = L"Not Found";
    ComPtr<IStream> body;
    // HEAD gets status and type without a body; another verb on an existing asset gets 404.
    // SHCreateMemStream copies the bytes, so the stream does not depend on the asset.
    if (asset && (verb == L"GET" || verb == L"HEAD")) {
        status = 200;
        reason = L"OK";
        headers += L"\r\nContent-Type: " + widen(asset->mime);
        if (verb == L"GET")
            *body.ReleaseAndGetAddressOf() = SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->body.data()),
                                                               static_cast<UINT>(asset->body.size()));
    }
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), status, reason, headers.c_str(),
                                                          response.ReleaseAndGetAddressOf())))
        args->put_Response(response.Get());
    return S_OK;
}

HRESULT WebView2Host::serve_media(ICoreWebView2WebResourceRequestedEventArgs* args, const ResourceRequest& request) {
    SchemeRequest scheme;
    scheme.method = narrow(request.method);
    scheme.uri = "release-media://localhost/" + narrow(request.uri.substr(media_origin_prefix().size()));
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (SUCCEEDED(request.request->get_Headers(headers.ReleaseAndGetAddressOf())) && headers) {
        append_header_values(headers.Get(), L"Origin", scheme.headers);
        append_header_values(headers.Get(), L"Range", scheme.headers);
    }
    scheme.hasBody = has_body(request.request.Get());

    ComPtr<ICoreWebView2Deferral> deferral;
    // The deferral is taken before the callback runs, because the answer may come after this
    // handler has returned. Without a callback or a deferral the request is left to the runtime.
    if (!callbacks_.media || FAILED(args->GetDeferral(deferral.ReleaseAndGetAddressOf())) || !deferral) return S_OK;
    // The pointer is borrowed for the event only; this reference keeps the arguments usable until
    // the response is set.
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> kept(args);
    callbacks_.media(std::move(scheme), [this, kept, deferral](SchemeResponse response) {
        // The response is made and completed on the UI thread.
        callbacks_.post_to_ui([this, kept, deferral, response = std::move(response)] {
            // CRLF goes between the headers and not after the last: two of them become A: 1, CRLF,
            // B: 2.
            std::wstring headers;
            for (const auto& [name, value] : response.headers)
                headers += (headers.empty() ? L"" : L"\r\n") + widen(name) + L": " + widen(value);
            ComPtr<IStream> body;
            if (!response.body.empty())
                *body.ReleaseAndGetAddressOf() = SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                                                   static_cast<UINT>(response.body.size()));
            ComPtr<ICoreWebView2WebResourceResponse> made;
            // environment_ is null after close(); no response is made then.
            if (environment_ && SUCCEEDED(environment_->CreateWebResourceResponse(
                                    body.Get(), response.status, reason_of(response.status), headers.c_str(),
                                    made.ReleaseAndGetAddressOf())))
                kept->put_Response(made.Get());
            // Called whether or not a response was made, as the request would otherwise stay
            // pending.
            deferral->Complete();
        });
    });
    return S_OK;
}

std::string WebView2Host::page_origin() const { return narrow(kAppOrigin); }

void WebView2Host::resize(const RECT& bounds) {
    bounds_ = bounds;
    if (controller_) controller_->put_Bounds(bounds);
}

// Before the webview exists, and after close(), a message is dropped and not queued.
void WebView2Host::post(const std::string& json) {
    if (webview_) webview_->PostWebMessageAsJson(widen(json).c_str());
}

// Close() comes before the references are released, as it needs the controller. A second call
// finds null pointers and does nothing more, so the destructor may follow an explicit close().
void WebView2Host::close() {
    pageAlive_ = false;
    if (controller_) controller_->Close();
    webview_.Reset();
    controller_.Reset();
    environment_.Reset();
}

}  // namespace qz::manager
