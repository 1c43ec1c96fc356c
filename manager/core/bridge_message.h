#pragma once
// The messages between the page and the native side, one JSON object each,
// in both web hosts alike.
//   page -> native  {"kind":"invoke","id":n,"cmd":name,"args":{...}}
//                   {"kind":"window","id":n,"op":"hide"|"setTitle"|"setTheme","value":v}
//   native -> page  {"kind":"reply","id":n,"ok":true,"value":v}
//                   {"kind":"reply","id":n,"ok":false,"error":text}
//                   {"kind":"event","name":name,"payload":v}
// Every event goes to the page; listening and unlistening stay in it.
#include "manager/core/command_router.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qz::manager {

struct InvokeMessage {
    uint64_t id = 0;
    std::string command;
    Json args;
};

enum class WindowOp { Hide, SetTitle, SetTheme };

struct WindowMessage {
    uint64_t id = 0;
    WindowOp op = WindowOp::Hide;
    Json value;
};

using BridgeMessage = std::variant<std::monostate, InvokeMessage, WindowMessage>;

// A page's message; monostate for anything malformed (read as hostile:
// strict JSON, bounded depth).
BridgeMessage parse_bridge_message(std::string_view text);

std::string reply_message(uint64_t id, const CommandResult& result);
std::string event_message(std::string_view name, const Json& payload = nullptr);

}  // namespace qz::manager
