#pragma once
// The update guard's question to the native library: is any of the four
// cameras in use. The manager asks `qz_usage` of QZVCAMNative.dll; tests
// script the answers.
#include "manager/update_manifest/update_error.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace qz::update {

inline constexpr uint32_t kCameraCount = 4;

struct CameraUsage {
    uint32_t producer = 0;
    uint32_t consumer = 0;
    uint32_t busy = 0;
};

// One camera's usage; false when the query fails.
using UsageQuery = std::function<bool(uint32_t camera, CameraUsage& out)>;

// `ensure_cameras_idle`: UPDATE_CAMERAS_BUSY at the first camera whose
// query fails or that has a producer, a consumer or is busy.
std::optional<UpdateError> ensure_cameras_idle(const UsageQuery& usage);

}  // namespace qz::update
