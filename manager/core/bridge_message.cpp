/*
 * Turns the page's JSON text into typed messages and builds the JSON text sent back to it. Parsing
 * checks the shared fields first, then those of the message's kind, and falls to the empty variant
 * at the first mismatch, so a caller never sees a half-filled message.
 */
#include "manager/core/bridge_message.h"

#include "controlhost/json/request_fields.h"

namespace qz::manager {
namespace {

template <class J>
std::string dump(const J& message) {
    // Compact and unescaped. The `replace` handler turns invalid UTF-8 into U+FFFD where the
    // strict one would throw, so a reply or event still goes out.
    return message.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace

BridgeMessage parse_bridge_message(std::string_view text) {
    const auto doc = control::parse_json(text, control::BomRule::Refuse);
    if (!doc || !doc->value.is_object()) return {};
    const Json& m = doc->value;
    const auto id = control::non_negative_integer(control::find_member(m, "id"));
    const auto kind = control::request_string(m, "kind", 16);
    if (!id || !kind) return {};
    if (*kind == "invoke") {
        const auto command = control::request_string(m, "cmd", 64);
        const Json* args = control::find_member(m, "args");
        if (!command) return {};
        // Missing "args" is allowed and becomes an empty object below; "args" of another type,
        // null included, rejects the message.
        if (args && !args->is_object()) return {};
        return InvokeMessage{*id, *command, args ? *args : Json::object()};
    }
    if (*kind == "window") {
        const auto op = control::request_string(m, "op", 16);
        if (!op) return {};
        const Json* value = control::find_member(m, "value");
        // `Hide` is only a starting value, overwritten or rejected below. A missing "value"
        // becomes JSON null, so it looks the same as an explicit null.
        WindowMessage w{*id, WindowOp::Hide, value ? *value : Json()};
        if (*op == "hide")
            w.op = WindowOp::Hide;
        else if (*op == "setTitle")
            w.op = WindowOp::SetTitle;
        else if (*op == "setTheme")
            w.op = WindowOp::SetTheme;
        else
            return {};
        return w;
    }
    return {};
}

std::string reply_message(uint64_t id, const CommandResult& result) {
    // Echoes the request's id so that the page can match the reply; exactly one of "value" and
    // "error" follows.
    ReplyJson m{{"kind", "reply"}, {"id", id}, {"ok", result.ok}};
    if (result.ok)
        m["value"] = result.value;
    else
        m["error"] = result.error;
    return dump(m);
}

std::string event_message(std::string_view name, const Json& payload) {
    return dump(Json{{"kind", "event"}, {"name", name}, {"payload", payload}});
}

}  // namespace qz::manager
