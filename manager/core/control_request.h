#pragma once
// The checks of the `control` command on the request object that the page
// sent, before anything reaches the control host, and the two keys the
// manager adds to every request.
#include "controlhost/json/json_document.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qz::manager {

using Json = control::Json;

inline constexpr size_t kMaxControlRequestBytes = 60000;

// The request compactly serialised as the control host writes JSON:
// unescaped UTF-8, no white space. nullopt when it cannot be (invalid UTF-8).
std::optional<std::string> serialize_request(const Json& request);

// The refusal text of a request that must not be sent, or nullopt: an
// object (`request` null counts as absent), at most 60000 bytes
// serialised, a known "op" and, for a slot operation, an integer "slot"
// 0..3 (1.0 is not one).
std::optional<std::string> control_request_refusal(const Json* request);

// Sets "owner" and "ownerPid", replacing what the page put there.
void stamp_owner(Json& request, uint64_t owner, uint32_t pid);

}  // namespace qz::manager
