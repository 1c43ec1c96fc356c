// The one place that picks the web host: the loopback stand-in in the Wine
// test tree, WebView2 where it ships.
#ifdef QZ_WINE_STANDINS
#include "manager/web_host/loopback_host_standin.h"
#else
#include "manager/web_host/webview2_host.h"
#endif
#include "manager/web_host/web_host.h"

namespace qz::manager {

#ifdef QZ_WINE_STANDINS
bool web_runtime_available() { return true; }
std::unique_ptr<WebHost> make_web_host() { return std::make_unique<LoopbackHostStandin>(); }
#else
bool web_runtime_available() { return webview2_runtime_available(); }
std::unique_ptr<WebHost> make_web_host() { return std::make_unique<WebView2Host>(); }
#endif

}  // namespace qz::manager
