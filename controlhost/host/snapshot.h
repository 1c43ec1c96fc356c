#pragma once
// "snapshot": the four cameras as the native library reports them, their
// file-input settings and playback status, and the last elevated operation.
#include "controlhost/host/host_state.h"
#include "controlhost/json/json_document.h"

#include <string>
#include <variant>

namespace qz::control {

inline constexpr char kHostVersion[] = "1.2.6";
inline constexpr int kProtocolVersion = 1;
inline constexpr uint32_t kMaxApps = 64;

// The "media" object of a slot.
Json media_status_json(const MediaStatus& status);

// The "state" object, or the native text when the settings cannot be read
// (nothing else is read then).
std::variant<Json, std::string> build_snapshot(const HostState& state, NativeApi& native);

}  // namespace qz::control
