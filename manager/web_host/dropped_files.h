#pragma once
// The native paths of files the page posted with a message (the page's drop
// handler sends the dropped File objects along with {"kind":"drop"}).
#include "manager/web_host/webview2_abi.h"

#include <optional>
#include <string>
#include <vector>

namespace qz::manager {

// The UTF-8 paths of the message's File objects, in order; entries that are
// null or no file are skipped. None when the message carries no objects (or
// the runtime cannot give them): an ordinary message.
std::optional<std::vector<std::string>> dropped_paths(webview2::ICoreWebView2WebMessageReceivedEventArgs* args);

}  // namespace qz::manager
