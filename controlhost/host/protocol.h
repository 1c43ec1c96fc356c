#pragma once
// The control line protocol: one request line in, exactly one reply object
// out, always with "ok"; a failure is {"error": text, "ok": false}.
#include "controlhost/host/host_state.h"
#include "controlhost/json/json_document.h"

#include <string>
#include <string_view>

namespace qz::control {

inline constexpr uint32_t kPickBufferUnits = 32768;

// Handles one request line (its newline included or not) and returns the
// reply object.
Json handle_request(HostState& state, HostServices& services, std::string_view line);

// The reply written compactly, keys in byte order, without the newline.
// Text that is not UTF-8 is written with U+FFFD in its place.
std::string serialize_reply(const Json& reply);

Json error_reply(const std::string& text);

}  // namespace qz::control
