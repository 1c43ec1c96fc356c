#pragma once
// The page's content security policy, sent with every response and in the
// page's meta tag. Only connect-src differs between the web hosts: none
// under WebView2 (the page posts messages, it fetches nothing), the app's
// own origin in the loopback host (its command channel).
#include <string>

namespace qz::manager {

// The origin of the release-media scheme as the page addresses it.
inline constexpr char kReleaseMediaOrigin[] = "http://release-media.localhost";

enum class CommandChannel { WebMessages, SameOrigin };

std::string content_security_policy(CommandChannel channel);

}  // namespace qz::manager
